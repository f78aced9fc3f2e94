#pragma once

#include "base/DateTime.h"
#include "base/SemanticVersion.h"
#include "update/HttpClient.h"
#include "update/ReleaseManifest.h"
#include "update/UpdaterSettings.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// What a caller may set for one check; the startup check sets nothing.
struct UpdateRequestOptions {
    std::vector<HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    // Replaces the os word, and is then the one platform key looked up.
    std::optional<std::string> target;
};

// The running build as release manifests name it.
struct BuildIdentity {
    SemanticVersion currentVersion;
    std::string osWord;        // "darwin", "linux"
    std::string archWord;      // "x86_64", "aarch64"
    std::string installerWord; // how the build was packaged: "app" for an application bundle
    std::filesystem::path executablePath;

    // The identity of this program as it was built, with the given version.
    static UpdateResult<BuildIdentity> ofThisBuild(SemanticVersion currentVersion);
};

// How requests to the update server, and the download after them, are made.
struct UpdateTransport {
    // A release manifest is a small JSON document; an answer beyond this is not one.
    static constexpr std::uint64_t maximumManifestBytes = 4 * 1024 * 1024;

    // The caller's extra headers (not the Accept header each request adds).
    std::vector<HttpHeader> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    bool acceptInvalidCerts = false;
    bool acceptInvalidHostnames = false;
    bool insecureTransport = false;
    // PEM certificates to trust instead of the system's store (see HttpClientOptions).
    std::string certificateAuthorities;
    // How long a transfer may move (almost) nothing before it counts as stalled.
    std::chrono::seconds stallTime{60};
    // The largest release archive a download accepts (a build-time setting).
    std::uint64_t maximumArchiveBytes = TAVREL_UPDATE_MAX_ARCHIVE_BYTES;

    // For the manifest: compressed answers are welcome, and a few MiB is plenty.
    HttpClientOptions manifestClientOptions() const;
    // For the archive: the bytes exactly as stored, up to the archive limit.
    HttpClientOptions archiveClientOptions() const;
};

// Everything one check needs; built for the check and dropped after it.
struct UpdateChecker {
    SemanticVersion currentVersion;
    std::string osWord;
    std::string archWord;
    std::string installerWord;
    std::filesystem::path appLocation;
    std::vector<std::string> endpoints;
    UpdateTransport transport;
    bool hasTargetOverride = false;
    bool requireSignedVersion = false;
    bool allowDowngrades = false;
    std::string pubkey;
};

// A newer release that fits this build, with what its download and installation need.
struct AvailableUpdate {
    std::string currentVersion;
    std::string version;
    std::optional<OffsetDateTime> date;
    std::optional<std::string> body;
    nlohmann::json rawManifest;
    std::string downloadUrl;
    std::string signature;

    // Carried over from the checker for the download and the installation.
    UpdateTransport transport;
    std::string pubkey;
    bool requireSignedVersion = false;
    std::filesystem::path appLocation;
};

// The marker file that makes a folder the program's own installation on Linux.
extern const char* const appFolderMarker;

// The folder an update replaces. NoAppLocation when the program does not run from its own folder.
UpdateResult<std::filesystem::path> appLocationOf(const BuildIdentity& identity);

UpdateResult<UpdateChecker> buildUpdateChecker(const UpdaterSettings& settings, const UpdateRequestOptions& options,
                                               const BuildIdentity& identity);

// Asks the endpoints in order for a release manifest and decides whether it offers an update for this build.
// Blocking: run it on the task pool.
UpdateResult<std::optional<AvailableUpdate>> checkForUpdate(const UpdateChecker& checker);

// The product token sent as the user agent.
std::string updaterUserAgent();

} // namespace tavrel
