#pragma once

#include "base/Result.h"

#include <string>
#include <vector>

namespace tavrel::release {

struct PlatformEntry {
    std::string target = "linux-x86_64";
    std::string url;
    std::string signatureFile; // the contents of the .minisig file
};

struct ManifestRequest {
    std::string version;
    std::string notes;
    std::string publicationDate; // RFC 3339
    std::vector<PlatformEntry> platforms;
};

// The release manifest the updater reads: version, notes, pub_date and a platforms map. Refuses a version
// that is not semantic, a date that is not RFC 3339, a URL that is not absolute http(s), a repeated target,
// and a signature that is not a minisign signature signed for the same version.
Result<std::string> releaseManifest(const ManifestRequest& request);

} // namespace tavrel::release
