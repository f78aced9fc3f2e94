#include "update/UpdateChecker.h"

#include "platform/Process.h"

namespace tavrel {
namespace {

#if defined(__APPLE__)
constexpr const char* thisOs = "darwin";
#elif defined(__linux__)
constexpr const char* thisOs = "linux";
#else
#error "no release manifest name for this operating system"
#endif

#if defined(__x86_64__)
constexpr const char* thisArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* thisArch = "aarch64";
#else
#error "no release manifest name for this processor"
#endif

// How this build was packaged. Nothing records another package kind, so it counts as an application bundle.
constexpr const char* thisInstaller = "app";

} // namespace

UpdateResult<BuildIdentity> BuildIdentity::ofThisBuild(SemanticVersion currentVersion)
{
    auto executable = platform::executablePath();
    if (!executable)
        return updaterFailure(UpdaterError::Kind::FileSystem, executable.error().text());
    return BuildIdentity{std::move(currentVersion), thisOs, thisArch, thisInstaller, *executable};
}

} // namespace tavrel
