/*
 * Lists a process and its descendants from a snapshot of /proc, and picks out those whose command
 * line holds a given text. childrenOfEveryProcess reads the stat file of every numeric /proc entry
 * once and maps each parent pid to its children. processTree walks that map from the root, so a
 * process started after the snapshot is not listed. descendantsRunning joins the walk with
 * commandLineOf.
 */
#include "ProcessTree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace tavrel::testing {
namespace {

std::map<pid_t, std::vector<pid_t>> childrenOfEveryProcess()
{
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code error;
    // The error_code form of the iterator ends the loop quietly on a read failure instead of
    // throwing.
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        // Only all-digit entry names are processes; entries such as "self" are skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::ifstream stat(entry->path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in parentheses may hold anything, spaces and parentheses included.
        auto close = text.rfind(')');
        // A process that ended between listing and reading leaves an empty text with no ')', so it
        // is skipped here.
        if (close == std::string::npos)
            continue;
        // After the last ')', the state comes first and then the parent pid; for "12 (a) b) S 1 …"
        // this gives state "S" and parent 1.
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent)
            children[parent].push_back(std::stoi(name));
    }
    return children;
}

} // namespace

std::vector<pid_t> processTree(pid_t root)
{
    auto children = childrenOfEveryProcess();
    std::vector<pid_t> tree;
    // A stack, so the walk is depth first with the root first; operator[] on a leaf only adds an
    // empty child list.
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        tree.push_back(pid);
        for (pid_t child : children[pid])
            pending.push_back(child);
    }
    return tree;
}

std::string commandLineOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Arguments are separated by NULs and end with one, so "a\0b\0" becomes "a b" once the
    // trailing space is dropped.
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<pid_t> descendantsRunning(pid_t root, const std::string& executable)
{
    std::vector<pid_t> found;
    for (pid_t pid : processTree(root)) {
        // The root itself is never reported, and the match is on a substring, so "tavrel" also
        // matches "/usr/bin/tavrel-web".
        if (pid != root && commandLineOf(pid).find(executable) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

} // namespace tavrel::testing
