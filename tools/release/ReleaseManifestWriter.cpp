/*
 * Builds the updater's JSON release manifest. releaseManifest checks the release version and date,
 * then runs checkEntry on each platform. checkEntry compares the version in the platform's
 * minisign trusted comment with the release version. The fields are then written in a fixed order,
 * with the platforms in the order they were given.
 */
#include "tools/release/ReleaseManifestWriter.h"

#include "base/DateTime.h"
#include "base/SemanticVersion.h"
#include "tools/release/Base64.h"
#include "tools/release/ReleaseSignature.h"
#include "update/Url.h"

#include <nlohmann/json.hpp>

#include <set>

namespace tavrel::release {
namespace {

Result<SemanticVersion> semanticVersion(std::string text)
{
    // Only one leading "v" is dropped, so "v1.2.3" parses as 1.2.3.
    if (!text.empty() && text.front() == 'v')
        text.erase(0, 1);
    return SemanticVersion::parse(text);
}

Result<void> checkEntry(const PlatformEntry& entry, const SemanticVersion& version)
{
    if (entry.target.empty() || entry.target.find_first_of(" \t\r\n") != std::string::npos)
        return failure("the target \"" + entry.target + "\" is not a platform name such as linux-x86_64");
    auto url = Url::parse(entry.url);
    // rfind at position 0 is a prefix test; the URL must both parse and begin with one of the two
    // schemes.
    if (!url || (entry.url.rfind("https://", 0) != 0 && entry.url.rfind("http://", 0) != 0))
        return failure("the URL \"" + entry.url + "\" for " + entry.target + " is not an absolute http(s) address");
    std::string signed_ = TRY(signedVersionOf(entry.signatureFile)
                                  .map_error([&](Error e) { return e.prefixed("the signature for " + entry.target + ": "); }));
    auto signedVersion = semanticVersion(signed_);
    // Versions are compared after parsing, so a signature naming "v1.2.3" matches a release given
    // as "1.2.3".
    if (!signedVersion || *signedVersion != version)
        return failure("the signature for " + entry.target + " was made for version " + signed_ + ", not "
                       + version.toString());
    return {};
}

} // namespace

Result<std::string> releaseManifest(const ManifestRequest& request)
{
    auto version = semanticVersion(request.version);
    if (!version)
        return failure("the release version \"" + request.version + "\" is not a semantic version: " + version.error().text());
    auto date = OffsetDateTime::parseRfc3339(request.publicationDate);
    if (!date)
        return failure("the publication date \"" + request.publicationDate + "\" is not an RFC 3339 date-time: "
                       + date.error().text());
    if (request.platforms.empty())
        return failure("the manifest needs at least one platform (--url and -x)");

    nlohmann::ordered_json platforms = nlohmann::ordered_json::object();
    std::set<std::string> targets;
    for (const auto& entry : request.platforms) {
        TRY(checkEntry(entry, *version));
        if (!targets.insert(entry.target).second)
            return failure("the target " + entry.target + " is given twice");
        // The signature value is the whole .minisig text in Base64, not just its signature line.
        platforms[entry.target] = {{"signature", toBase64(entry.signatureFile)}, {"url", entry.url}};
    }
    nlohmann::ordered_json manifest{{"version", version->toString()},
                                    {"notes", request.notes},
                                    {"pub_date", request.publicationDate},
                                    {"platforms", platforms}};
    // Indents by two spaces, writes non-ASCII as is, and replaces invalid UTF-8 instead of
    // throwing; the trailing newline ends the file.
    return manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace tavrel::release
