#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::platform {

// How a program inside a macOS application bundle starts itself again. Pure, so that it is checked anywhere.

// The bundle around an executable at Name.app/Contents/MacOS/name, or nothing when it is not in one.
std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable);

// "/usr/bin/open -n <bundle> --args <arguments...>": a new instance of the bundle with the arguments.
std::vector<std::string> bundleRelaunchCommand(const std::filesystem::path& bundle, const std::vector<std::string>& arguments);

// The CFBundleExecutable entry of an Info.plist in XML form: the name of the bundle's executable in
// Contents/MacOS. Nothing when there is no such string entry.
std::optional<std::string> bundleExecutableName(const std::string& infoPlist);

} // namespace tavrel::platform
