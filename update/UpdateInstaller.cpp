#include "update/UpdateInstaller.h"

#include "platform/FileSync.h"
#include "platform/PathExchange.h"
#include "platform/Process.h"
#include "update/ArchiveExtractor.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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
    // The move fallback keeps the old app beside the app's place under its own name already.
    if (backupPath.parent_path() == app.parent_path())
        return backupPath;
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

// "Name (previous version).app" beside the app, or with a number when that is taken: where the move fallback
// keeps the old app until the new one is in place, on the app's own volume, so that a crash between the two
// renames leaves the old app where its user can find it (never in a temporary folder cleared at boot).
fs::path backupBeside(const fs::path& app)
{
    fs::path path;
    for (int number = 1; number < 1000; ++number) {
        std::string mark = number == 1 ? " (previous version)" : " (previous version " + std::to_string(number) + ")";
        path = app.parent_path() / (app.stem().string() + mark + app.extension().string());
        if (!pathExists(path))
            break;
    }
    return path;
}

// Puts the staged app in place; returns the error that stopped it, if any. The staged tree is on disk before
// it takes the app's place, and the app's folder is synced after, so that a power loss leaves the old app or
// the whole new one.
std::error_code replaceWithoutPrivileges(const fs::path& staging, const fs::path& app, const fs::path& backupPath,
                                         const InstallerSystem& system)
{
    std::error_code error = system.exchange(staging, app);
    if (!error || isPermissionDenied(error)) {
        if (!error)
            (void)platform::syncFolder(app.parent_path());
        return error;
    }
    // The file system cannot exchange: move the old app aside, then the new one in, and undo on failure.
    if (error = system.rename(app, backupPath); error)
        return error;
    if (error = system.rename(staging, app); error) {
        (void)system.rename(backupPath, app);
        return error;
    }
    (void)platform::syncFolder(app.parent_path());
    std::error_code ignored;
    fs::remove_all(backupPath, ignored);
    return {};
}

// Gives every file of the tree the owner and group of the app it replaces.
UpdateResult<void> takeOwner(const fs::path& tree, uid_t owner, gid_t group)
{
    std::error_code error;
    if (::lchown(tree.c_str(), owner, group) != 0)
        return fileSystemError(tree.string() + ": " + std::generic_category().message(errno));
    for (fs::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error)) {
        if (::lchown(it->path().c_str(), owner, group) != 0)
            return fileSystemError(it->path().string() + ": " + std::generic_category().message(errno));
    }
    if (error)
        return fileSystemError(tree.string() + ": " + error.message());
    return {};
}

UpdateResult<void> failedReplacement(const fs::path& app, TemporaryFolders& folders, const fs::path& backupPath,
                                     const InstallerSystem& system, std::string error)
{
    if (auto keptAt = keepBackupIfNeeded(app, folders, backupPath, system))
        return restoreFailed(*keptAt);
    return fileSystemError(std::move(error));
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
    system.mayChange = [](const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; };
#if !defined(__APPLE__)
    system.privilegedStepUnpacks = true;
#endif
    return system;
}

UpdateResult<void> installArchive(const fs::path& givenApp, std::span<const std::uint8_t> archive,
                                  const InstallerSystem& system, const ReleaseProof& proof)
{
    // Everything below works beside the app, in its parent folder, which a relative path may not name.
    std::error_code absoluteError;
    const fs::path app = fs::absolute(givenApp, absoluteError);
    if (absoluteError)
        return fileSystemError(givenApp.string() + ": " + absoluteError.message());
    struct stat appStatus;
    if (::lstat(app.c_str(), &appStatus) != 0)
        return fileSystemError(app.string() + ": " + std::generic_category().message(errno));
    // Where only an administrator may change the app's folder, the administrator's step does everything.
    if (system.privilegedStepUnpacks && system.mayChange && !system.mayChange(app.parent_path())) {
        if (system.privilegedReplace({app, {}, {}, archive, proof}))
            return fileSystemError("Failed to move the new app into place");
        return {};
    }
    fs::path workLocation = TRY(chooseWorkLocation(app, appStatus.st_dev));

    TemporaryFolders folders;
    folders.backup = TRY(makeTemporaryFolder(workLocation, "tavrel-update-backup-"));
    folders.staging = TRY(makeTemporaryFolder(workLocation, "tavrel-update-staging-"));
    const fs::path privilegedBackup = folders.backup / "current_app";

    TRY(extractUpdateArchive(archive, folders.staging));
    if (system.keepAppOwner)
        TRY(takeOwner(folders.staging, appStatus.st_uid, appStatus.st_gid));
    std::error_code error;
    fs::permissions(folders.staging, fs::perms(0755), error);
    if (error)
        return fileSystemError(folders.staging.string() + ": " + error.message());
    if (auto unsynced = platform::syncTree(folders.staging))
        return fileSystemError(folders.staging.string() + ": " + unsynced.message());

    // After an exchange the staging folder holds the old app, which goes with it.
    const fs::path movedAside = backupBeside(app);
    error = replaceWithoutPrivileges(folders.staging, app, movedAside, system);
    if (error && isPermissionDenied(error)) {
        PrivilegedInstallation job{app, folders.staging, privilegedBackup, archive, proof};
        if (system.privilegedStepUnpacks)
            job.staging.clear(), job.backup.clear();
        if (system.privilegedReplace(job))
            return failedReplacement(app, folders, privilegedBackup, system, "Failed to move the new app into place");
    } else if (error) {
        return failedReplacement(app, folders, movedAside, system, error.message());
    }

    // A new modification time tells the system that the app changed.
    (void)platform::runProgramAndWait({"touch", app.string()});
    return {};
}

UpdateResult<void> installUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> archive,
                                 const InstallerSystem& system)
{
    TRY(verifyUpdate(update, archive));
    return installArchive(update.appLocation, archive, system, {update.signature, update.version});
}

UpdateResult<void> downloadAndInstallUpdate(const AvailableUpdate& update, const DownloadChunkHandler& onChunk,
                                            const DownloadFinishedHandler& onFinished, const InstallerSystem& system)
{
    std::vector<std::uint8_t> archive = TRY(downloadUpdate(update, onChunk, onFinished));
    return installArchive(update.appLocation, archive, system, {update.signature, update.version});
}

} // namespace tavrel
