#include "update/PrivilegedReplacement.h"

#include "base/Utf8.h"

#include "platform/Process.h"

#include <future>
#include <memory>

namespace tavrel {
namespace privileged {
namespace {

// The move path shared by both systems, once the atomic exchange is not available.
std::string moveInstead(const std::string& s, const std::string& a, const std::string& b)
{
    return "mv -f " + a + " " + b + " && { mv -f " + s + " " + a + " || { mv -f " + b + " " + a + "; exit 1; }; rm -rf "
        + b + "; }";
}

} // namespace

std::string shellQuote(const std::filesystem::path& path)
{
    std::string text = repairUtf8(path.string());
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string macSwapCommand(const std::filesystem::path& staging, const std::filesystem::path& app,
                           const std::filesystem::path& backup)
{
    const std::string program = "ObjC.import(\"stdio\"); function run(argv) { "
                                "return $.renamex_np(argv[0], argv[1], 2) === 0 ? \"swapped\" : \"failed\"; }";
    std::string s = shellQuote(staging), a = shellQuote(app), b = shellQuote(backup);
    return "result=$(/usr/bin/osascript -l JavaScript -e " + shellQuote(program) + " " + s + " " + a
        + " 2>/dev/null); case \"$result\" in swapped) rm -rf " + s + ";; failed) " + moveInstead(s, a, b)
        + ";; *) exit 1;; esac";
}

std::string appleScriptStringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

std::string administratorStatement(const std::string& command)
{
    return "do shell script " + appleScriptStringLiteral(command) + " with administrator privileges";
}

std::string linuxSwapCommand(const std::filesystem::path& staging, const std::filesystem::path& app,
                             const std::filesystem::path& backup)
{
    std::string s = shellQuote(staging), a = shellQuote(app), b = shellQuote(backup);
    return "if command -v exch >/dev/null 2>&1 && exch -- " + s + " " + a + "; then rm -rf " + s + "; else "
        + moveInstead(s, a, b) + "; fi";
}

} // namespace privileged

PrivilegedReplacer systemPrivilegedReplacer(MainThreadRunner runOnMainThread)
{
#if defined(__APPLE__)
    return [runOnMainThread](const std::filesystem::path& staging, const std::filesystem::path& app,
                             const std::filesystem::path& backup) -> std::optional<std::string> {
        std::string statement = privileged::administratorStatement(privileged::macSwapCommand(staging, app, backup));
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        auto answered = answer->get_future();
        // The administrator prompt belongs to the main thread; this thread waits for its outcome.
        bool queued = runOnMainThread && runOnMainThread([answer, statement] {
            int status = platform::runProgramAndWait({"/usr/bin/osascript", "-e", statement});
            answer->set_value(status == 0 ? std::nullopt
                                          : std::optional<std::string>("the administrator script failed or was cancelled"));
        });
        if (!queued)
            return std::string("the main thread cannot be reached");
        return answered.get();
    };
#else
    (void)runOnMainThread;
    return [](const std::filesystem::path& staging, const std::filesystem::path& app,
              const std::filesystem::path& backup) -> std::optional<std::string> {
        // pkexec asks through the desktop's authentication agent, which runs in a process of its own.
        int status = platform::runProgramAndWait({"pkexec", "/bin/sh", "-c", privileged::linuxSwapCommand(staging, app, backup)});
        if (status == 0)
            return std::nullopt;
        return status == 126 ? "the administrator prompt was dismissed"
                             : "the administrator command failed with status " + std::to_string(status);
    };
#endif
}

} // namespace tavrel
