#include "platform/BundleRelaunch.h"

#include <regex>

namespace tavrel::platform {

std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable)
{
    std::filesystem::path macOs = executable.parent_path();
    std::filesystem::path contents = macOs.parent_path();
    std::filesystem::path bundle = contents.parent_path();
    // The bundle is a folder of its own: neither nothing nor the root of the file system.
    if (macOs.filename() != "MacOS" || contents.filename() != "Contents" || bundle.empty() || bundle == bundle.root_path())
        return std::nullopt;
    return bundle;
}

std::vector<std::string> bundleRelaunchCommand(const std::filesystem::path& bundle, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"/usr/bin/open", "-n", bundle.string(), "--args"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::optional<std::string> bundleExecutableName(const std::string& infoPlist)
{
    // The key and its value are neighbouring elements of the top-level dictionary; a name is a plain file
    // name, so one without a folder in it is taken.
    static const std::regex entry(R"(<key>\s*CFBundleExecutable\s*</key>\s*<string>([^<>/]+)</string>)");
    std::smatch match;
    if (!std::regex_search(infoPlist, match, entry) || match[1].str() == "." || match[1].str() == "..")
        return std::nullopt;
    return match[1].str();
}

} // namespace tavrel::platform
