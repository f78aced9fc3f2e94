/*
 * Builds a checker from updater settings and the running build, asks each endpoint in turn for a
 * release manifest, and turns the first one that reads into an AvailableUpdate when its version
 * should replace the running one. Endpoint URLs get their placeholders filled from the checker,
 * and the asset is picked by platform key. The checker's transport, key and app location travel
 * with the result to the download and installation.
 */
#include "update/UpdateChecker.h"

#include "update/Url.h"

#include <cctype>

namespace tavrel {
namespace {

// The bytes 0x00–0x1F, 0x7F, everything above 0x7F and "+" are escaped; the rest goes out as it is.
std::string percentEncodeVersion(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        // Example: "1.0.0+build.5" becomes "1.0.0%2Bbuild.5", '+' being 0x2B.
        if (c < 0x20 || c >= 0x7F || c == '+') {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool isUpdate(const UpdateChecker& checker, const SemanticVersion& announced)
{
    // With downgrades allowed any different version counts, older ones included; otherwise only a
    // strictly newer one does.
    if (checker.allowDowngrades)
        return announced != checker.currentVersion;
    return announced > checker.currentVersion;
}

UpdateResult<PlatformAsset> choosePlatform(const UpdateChecker& checker, const ReleaseManifest& manifest)
{
    // With a target override the os word alone is the key. In both modes a flat asset wins, and
    // platforms is dereferenced only when flatAsset is empty, which after ReleaseManifest::read
    // means the map is set.
    if (checker.hasTargetOverride) {
        if (manifest.flatAsset)
            return *manifest.flatAsset;
        auto found = manifest.platforms->find(checker.osWord);
        if (found == manifest.platforms->end())
            return tl::unexpected(UpdaterError::platformKeyMissing(checker.osWord));
        return found->second;
    }
    std::string platform = checker.osWord + "-" + checker.archWord;
    // Example: linux, x86_64 and app try "linux-x86_64-app" first, then "linux-x86_64"; the error
    // lists both.
    const std::string candidates[] = {platform + "-" + checker.installerWord, platform};
    for (const auto& key : candidates) {
        if (manifest.flatAsset)
            return *manifest.flatAsset;
        if (auto found = manifest.platforms->find(key); found != manifest.platforms->end())
            return found->second;
    }
    return tl::unexpected(UpdaterError::noFallbackPlatform("[\"" + candidates[0] + "\", \"" + candidates[1] + "\"]"));
}

std::string endpointUrl(const UpdateChecker& checker, const std::string& endpoint)
{
    std::string version = percentEncodeVersion(checker.currentVersion.toString());
    std::string url = endpoint;
    // The percent-escaped and the plain brace forms of each placeholder are both filled. Only the
    // version is encoded: ".../{{target}}/{{current_version}}" for linux at 1.0.0+b becomes
    // ".../linux/1.0.0%2Bb".
    replaceAll(url, "%7B%7Bcurrent_version%7D%7D", version);
    replaceAll(url, "%7B%7Btarget%7D%7D", checker.osWord);
    replaceAll(url, "%7B%7Barch%7D%7D", checker.archWord);
    replaceAll(url, "%7B%7Bbundle_type%7D%7D", checker.installerWord);
    replaceAll(url, "{{current_version}}", version);
    replaceAll(url, "{{target}}", checker.osWord);
    replaceAll(url, "{{arch}}", checker.archWord);
    replaceAll(url, "{{bundle_type}}", checker.installerWord);
    return url;
}

} // namespace

const char* const appFolderMarker = ".tavrel-desktop-app";

UpdateResult<std::filesystem::path> appLocationOf(const BuildIdentity& identity)
{
    // An update replaces the whole app location, so it must be the program's own: the ".app" bundle around
    // the executable (…/Name.app/Contents/MacOS/name), or on Linux the executable's folder when the
    // packaging marked it as the program's own. A shared folder such as /usr/bin is never one.
    std::filesystem::path folder = identity.executablePath.parent_path();
    if (folder.empty())
        return tl::unexpected(UpdaterError::noAppLocation());
    // "Contents/MacOS" may appear anywhere in the folder's path; the app is then the folder two
    // levels up, which must end in ".app". Example: /Applications/Name.app/Contents/MacOS/name
    // gives /Applications/Name.app.
    if (folder.string().find("Contents/MacOS") != std::string::npos) {
        if (!folder.has_parent_path() || !folder.parent_path().has_parent_path())
            return tl::unexpected(UpdaterError::noAppLocation());
        std::filesystem::path bundle = folder.parent_path().parent_path();
        if (bundle.extension() != ".app")
            return tl::unexpected(UpdaterError::noAppLocation());
        return bundle;
    }
    std::error_code error;
    // On any os but darwin the folder counts only when it holds the marker as a regular file; an
    // error while checking reads as no marker.
    if (identity.osWord != "darwin" && std::filesystem::is_regular_file(folder / appFolderMarker, error))
        return folder;
    return tl::unexpected(UpdaterError::noAppLocation());
}

std::string updaterUserAgent()
{
    return std::string("tavrel-updater/") + TAVREL_UPDATER_VERSION;
}

HttpClientOptions UpdateTransport::manifestClientOptions() const
{
    HttpClientOptions options;
    options.userAgent = updaterUserAgent();
    options.acceptInvalidCerts = acceptInvalidCerts;
    options.acceptInvalidHostnames = acceptInvalidHostnames;
    options.timeout = timeout;
    options.proxy = proxy;
    options.certificateAuthorities = certificateAuthorities;
    options.allowInsecureRedirects = insecureTransport;
    options.maximumBodyBytes = maximumManifestBytes;
    options.decodeContent = true;
    options.stallTime = stallTime;
    return options;
}

HttpClientOptions UpdateTransport::archiveClientOptions() const
{
    // The proxy, certificates, timeouts and headers are the manifest client's; only the body limit
    // and decoding differ.
    HttpClientOptions options = manifestClientOptions();
    options.maximumBodyBytes = maximumArchiveBytes;
    options.decodeContent = false;
    return options;
}

UpdateResult<UpdateChecker> buildUpdateChecker(const UpdaterSettings& settings, const UpdateRequestOptions& options,
                                               const BuildIdentity& identity)
{
    if (settings.endpoints.empty())
        return tl::unexpected(UpdaterError::noEndpoints());

    UpdateChecker checker;
    // A build that does not run from its own app location cannot be checked at all.
    checker.appLocation = TRY(appLocationOf(identity));
    checker.currentVersion = identity.currentVersion;
    checker.osWord = options.target.value_or(identity.osWord);
    // A caller's target both replaces the os word and switches choosePlatform to its single-key
    // lookup.
    checker.hasTargetOverride = options.target.has_value();
    checker.archWord = identity.archWord;
    checker.installerWord = identity.installerWord;
    checker.endpoints = settings.endpoints;
    checker.transport.headers = options.headers;
    checker.transport.timeout = options.timeout;
    checker.transport.proxy = options.proxy;
    checker.transport.acceptInvalidCerts = settings.dangerousAcceptInvalidCerts;
    checker.transport.acceptInvalidHostnames = settings.dangerousAcceptInvalidHostnames;
    checker.transport.insecureTransport = settings.dangerousInsecureTransportProtocol;
    checker.requireSignedVersion = settings.requireSignedVersion;
    checker.allowDowngrades = settings.allowDowngrades;
    checker.pubkey = settings.pubkey;
    return checker;
}

UpdateResult<std::optional<AvailableUpdate>> checkForUpdate(const UpdateChecker& checker)
{
    std::vector<HttpHeader> headers = checker.transport.headers;
    if (!hasHeader(headers, "Accept"))
        headers.push_back({"Accept", "application/json"});

    std::optional<UpdaterError> lastError;
    std::optional<std::pair<nlohmann::json, ReleaseManifest>> found;
    // A transport failure or an unreadable manifest is remembered, and the next endpoint is tried.
    // A non-2xx answer other than 204 is skipped without being remembered. A bad URL, a client
    // that cannot be built or a body that is not JSON ends the whole check at once.
    for (const auto& endpoint : checker.endpoints) {
        auto url = Url::parse(endpointUrl(checker, endpoint));
        if (!url)
            return updaterFailure(UpdaterError::Kind::BadUrl, url.error().text());
        auto client = TRY(HttpClient::create(checker.transport.manifestClientOptions()));

        auto response = client.get(url->text(), headers);
        if (!response) {
            lastError = response.error();
            continue;
        }
        long status = response->head.status;
        // 204 means no update and ends the check without asking later endpoints.
        if (status == 204)
            return std::nullopt;
        if (status < 200 || status > 299)
            continue;

        auto json = nlohmann::json::parse(response->body, nullptr, false);
        if (json.is_discarded())
            return updaterFailure(UpdaterError::Kind::Transport,
                                  "error decoding response body: the update response from " + url->text()
                                      + " is not JSON");
        auto manifest = ReleaseManifest::read(json);
        if (!manifest) {
            lastError = manifest.error();
            continue;
        }
        // A manifest that reads clears errors from earlier endpoints, so a success at any endpoint
        // wins.
        lastError.reset();
        found.emplace(std::move(json), std::move(*manifest));
        break;
    }
    // After a full pass without success the most recently recorded error is returned;
    // noValidRelease is only for a pass that recorded none.
    if (lastError)
        return tl::unexpected(*lastError);
    if (!found)
        return tl::unexpected(UpdaterError::noValidRelease());

    auto& [raw, manifest] = *found;
    // The version is compared before a platform is chosen, so a manifest with no asset for this
    // platform still means "no update" when its version does not qualify.
    if (!isUpdate(checker, manifest.version))
        return std::nullopt;
    PlatformAsset asset = TRY(choosePlatform(checker, manifest));

    AvailableUpdate update;
    update.currentVersion = checker.currentVersion.toString();
    update.version = manifest.version.toString();
    update.date = manifest.publishedAt;
    update.body = manifest.notes;
    update.rawManifest = std::move(raw);
    update.downloadUrl = asset.url;
    update.signature = asset.signature;
    // These go along so that the download and installation need nothing but the update.
    update.transport = checker.transport;
    update.pubkey = checker.pubkey;
    update.requireSignedVersion = checker.requireSignedVersion;
    update.appLocation = checker.appLocation;
    return update;
}

} // namespace tavrel
