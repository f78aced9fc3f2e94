/*
 * Supplies the macOS parts of the process record and relaunches in the way the executable's
 * location allows. Inside an application bundle, it first asks open for a new instance. If that
 * fails, it starts the executable named in the bundle's Info.plist directly. Otherwise it starts
 * the recorded path. Every route ends this process with status 0.
 */
#include "platform/BundleRelaunch.h"
#include "platform/Process.h"
#include "platform/ProcessSystem.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mach-o/dyld.h>

namespace tavrel::platform {

Result<std::filesystem::path> runningExecutable()
{
    std::uint32_t size = 0;
    // The first call only reports the needed buffer size in size.
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0)
        return failure("cannot find the running executable");
    // Cuts the string at its first NUL, so the terminator and any padding after it are dropped.
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error)
        return failure("cannot find the running executable: " + error.message());
    return resolved;
}

// The system does not keep a process's arguments for it to read back; without a recorded start there are
// none to pass on.
std::vector<std::string> argumentsFromSystem()
{
    return {};
}

void relaunch()
{
    auto executable = executablePath();
    if (!executable)
        endProcess(0);
    const auto all = commandLineArguments();
    // Drops the program path; an empty list stays empty.
    std::vector<std::string> passedOn(all.begin() + (all.empty() ? 0 : 1), all.end());

    if (auto bundle = bundleOf(*executable)) {
        // A nonzero status, including -1 when open could not start, moves on to starting the
        // executable directly.
        if (runProgramAndWait(bundleRelaunchCommand(*bundle, passedOn)) == 0)
            endProcess(0);
        std::ifstream plist(*bundle / "Contents" / "Info.plist");
        std::string text((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
        if (auto name = bundleExecutableName(text)) {
            std::vector<std::string> command{(*bundle / "Contents" / "MacOS" / *name).string()};
            command.insert(command.end(), passedOn.begin(), passedOn.end());
            (void)startDetached(command, true);
            endProcess(0);
        }
    }
    std::vector<std::string> command{executable->string()};
    command.insert(command.end(), passedOn.begin(), passedOn.end());
    (void)startDetached(command, false);
    endProcess(0);
}

} // namespace tavrel::platform
