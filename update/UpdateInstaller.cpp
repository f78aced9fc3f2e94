#include "update/UpdateInstaller.h"

#include "platform/PathExchange.h"
#include "platform/Process.h"
#include "update/ArchiveExtractor.h"

#include <cstdlib>
#include <sys/stat.h>

namespace tavrel {
namespace fs = std::filesystem;
namespace {

tl::unexpected<UpdaterError> fileSystemError(std::string text)
{
    return updaterFailure(UpdaterError::Kind::FileSystem, std::move(text));
}

bool isPermissionDenied(std::error_code error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

std::optional<dev_t> deviceOf(const fs::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

// Where the temporary folders go: on the app's volume, so that the final step is a rename and never a copy.
UpdateResult<fs::path> chooseWorkLocation(const fs::path& app, dev_t appDevice)
{
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    if (!error && deviceOf(temporary) == appDevice)
        return temporary;
    if (app.has_parent_path() && deviceOf(app.parent_path()) == appDevice)
        return app.parent_path();
    return updaterFailure(UpdaterError::Kind::TempDirDevice, "temp directory is not on the same mount point as the app");
}

UpdateResult<fs::path> makeTemporaryFolder(const fs::path& location, const char* prefix)
{
    std::string pattern = (location / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return fileSystemError(location.string() + ": " + std::generic_category().message(errno));
    return fs::path(pattern);
}

// The installation's two temporary folders, removed on every way out unless the old app has to stay in one.
class TemporaryFolders {
public:
    fs::path backup;
    fs::path staging;
    bool keepBackup = false;

    ~TemporaryFolders()
    {
        std::error_code ignored;
        if (!staging.empty())
            fs::remove_all(staging, ignored);
        if (!backup.empty() && !keepBackup)
            fs::remove_all(backup, ignored);
    }
};

bool pathExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// After a failed replacement: when the app is gone but its old copy sits in the backup folder, the old copy
// is moved where the user can find it ("Name (previous version).app" beside the app, else in the home
// folder), or the backup folder is kept. Returns where the old copy is.
std::optional<fs::path> keepBackupIfNeeded(const fs::path& app, TemporaryFolders& folders, const fs::path& backupPath,
                                           const InstallerSystem& system)
{
    if (pathExists(app) || !pathExists(backupPath))
        return std::nullopt;
    std::string name = app.stem().string() + " (previous version)" + app.extension().string();
    std::vector<fs::path> places;
    if (app.has_parent_path())
        places.push_back(app.parent_path() / name);
    if (system.homeDirectory)
        places.push_back(*system.homeDirectory / name);
    for (const auto& place : places) {
        if (!pathExists(place) && !system.rename(backupPath, place))
            return place;
    }
    folders.keepBackup = true;
    return backupPath;
}

tl::unexpected<UpdaterError> restoreFailed(const fs::path& keptAt)
{
    return updaterFailure(UpdaterError::Kind::RestoreFailed,
                          "failed to install the update and to restore the previous app, which was left at "
                              + keptAt.string());
}

// Puts the staged app in place; returns the error that stopped it, if any, and whether it was a refusal of
// permission.
std::error_code replaceWithoutPrivileges(const fs::path& staging, const fs::path& app, const fs::path& backupPath,
                                         const InstallerSystem& system)
{
    std::error_code error = system.exchange(staging, app);
    if (!error || isPermissionDenied(error))
        return error;
    // The file system cannot exchange: move the old app aside, then the new one in, and undo on failure.
    if (error = system.rename(app, backupPath); error)
        return error;
    if (error = system.rename(staging, app); error) {
        (void)system.rename(backupPath, app);
        return error;
    }
    return {};
}

} // namespace

InstallerSystem InstallerSystem::real(MainThreadRunner runOnMainThread)
{
    InstallerSystem system;
    system.exchange = platform::exchangePaths;
    system.rename = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        return error;
    };
    system.privilegedReplace = systemPrivilegedReplacer(std::move(runOnMainThread));
    if (const char* home = std::getenv("HOME"); home && *home)
        system.homeDirectory = fs::path(home);
    return system;
}

UpdateResult<void> installArchive(const fs::path& app, std::span<const std::uint8_t> archive,
                                  const InstallerSystem& system)
{
    struct stat appStatus;
    if (::lstat(app.c_str(), &appStatus) != 0)
        return fileSystemError(app.string() + ": " + std::generic_category().message(errno));
    fs::path workLocation = TRY(chooseWorkLocation(app, appStatus.st_dev));

    TemporaryFolders folders;
    folders.backup = TRY(makeTemporaryFolder(workLocation, "tavrel-update-backup-"));
    folders.staging = TRY(makeTemporaryFolder(workLocation, "tavrel-update-staging-"));
    const fs::path backupPath = folders.backup / "current_app";

    TRY(extractUpdateArchive(archive, folders.staging));
    std::error_code error;
    fs::permissions(folders.staging, fs::perms(0755), error);
    if (error)
        return fileSystemError(folders.staging.string() + ": " + error.message());

    // After an exchange the staging folder holds the old app, which goes with it.
    error = replaceWithoutPrivileges(folders.staging, app, backupPath, system);
    if (error && isPermissionDenied(error)) {
        if (auto refusal = system.privilegedReplace(folders.staging, app, backupPath)) {
            if (auto keptAt = keepBackupIfNeeded(app, folders, backupPath, system))
                return restoreFailed(*keptAt);
            return fileSystemError("Failed to move the new app into place");
        }
    } else if (error) {
        if (auto keptAt = keepBackupIfNeeded(app, folders, backupPath, system))
            return restoreFailed(*keptAt);
        return fileSystemError(error.message());
    }

    // A new modification time tells the system that the app changed.
    (void)platform::runProgramAndWait({"touch", app.string()});
    return {};
}

UpdateResult<void> installUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> archive,
                                 const InstallerSystem& system)
{
    TRY(verifyUpdate(update, archive));
    return installArchive(update.appLocation, archive, system);
}

UpdateResult<void> downloadAndInstallUpdate(const AvailableUpdate& update, const DownloadChunkHandler& onChunk,
                                            const DownloadFinishedHandler& onFinished, const InstallerSystem& system)
{
    std::vector<std::uint8_t> archive = TRY(downloadUpdate(update, onChunk, onFinished));
    return installArchive(update.appLocation, archive, system);
}

} // namespace tavrel
