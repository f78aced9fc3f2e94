#pragma once

#include "update/PrivilegedReplacement.h"
#include "update/UpdateDownload.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace tavrel {

// What installation asks of the operating system. Tests replace single operations to provoke the failures
// the installer must survive.
struct InstallerSystem {
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
    PrivilegedReplacer privilegedReplace;
    std::optional<std::filesystem::path> homeDirectory;
    // Whether this process may change the folder that holds the app (and so replace the app itself).
    std::function<bool(const std::filesystem::path& folder)> mayChange;
    // The administrator's step unpacks and checks the archive itself (Linux), so a folder this process
    // cannot change goes to it at once, and it gets no staged folder.
    bool privilegedStepUnpacks = false;
    // The new app's files take the owner and group of the old app (the administrator's step does this).
    bool keepAppOwner = false;

    static InstallerSystem real(MainThreadRunner runOnMainThread);
};

// Replaces the app at `appLocation` with the archive's contents. The old app stays where it is until the new
// one is complete and on disk beside it; the two then change places in one atomic step where the file system
// allows, else by two renames with the old app kept beside the app's place, under its "(previous version)"
// name, until the new one is in. `proof` goes to the administrator's step when one is needed.
// Blocking: run it on the task pool, never on the main thread.
UpdateResult<void> installArchive(const std::filesystem::path& appLocation, std::span<const std::uint8_t> archive,
                                  const InstallerSystem& system, const ReleaseProof& proof = {});

// Verifies the archive, then installs it.
UpdateResult<void> installUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> archive,
                                 const InstallerSystem& system);

// Downloads (which verifies) and installs.
UpdateResult<void> downloadAndInstallUpdate(const AvailableUpdate& update, const DownloadChunkHandler& onChunk,
                                            const DownloadFinishedHandler& onFinished, const InstallerSystem& system);

} // namespace tavrel
