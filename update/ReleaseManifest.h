#pragma once

#include "base/DateTime.h"
#include "base/SemanticVersion.h"
#include "update/UpdaterError.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace tavrel {

// Where one platform's release archive is and how it is signed.
struct PlatformAsset {
    std::string url;
    std::string signature;
};

// What an update endpoint announces. In map form `platforms` names an asset per platform key; in flat form
// one url and signature serve every platform.
struct ReleaseManifest {
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<OffsetDateTime> publishedAt;
    std::optional<std::map<std::string, PlatformAsset>> platforms;
    std::optional<PlatformAsset> flatAsset;

    // Fails with ManifestShape and a message that says what does not fit.
    static UpdateResult<ReleaseManifest> read(const nlohmann::json& value);
};

} // namespace tavrel
