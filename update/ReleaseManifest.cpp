/*
 * Reads an update endpoint's JSON answer into a ReleaseManifest, failing with ManifestShape on the
 * first thing that does not fit. The version comes from "version" or else "name", notes and
 * pub_date are optional, and then comes either a "platforms" map of assets or one top-level url
 * and signature. The helpers check each value's JSON type before reading it, so every failure says
 * what was found and what was expected.
 */
#include "update/ReleaseManifest.h"

#include "base/JsonDescription.h"
#include "update/Url.h"

namespace tavrel {
namespace {

using Json = nlohmann::json;

tl::unexpected<UpdaterError> shapeError(std::string text)
{
    return updaterFailure(UpdaterError::Kind::ManifestShape, std::move(text));
}

tl::unexpected<UpdaterError> typeError(const Json& value, std::string_view expected)
{
    return shapeError("invalid type: " + describeJsonValue(value) + ", expected " + std::string(expected));
}

// A member that is absent or null reads as nothing.
const Json* present(const Json& object, const char* key)
{
    auto found = object.find(key);
    // Null counts the same as missing, so "notes": null reads as no notes rather than as a type
    // error.
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

UpdateResult<std::optional<std::string>> optionalText(const Json& object, const char* key)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        return typeError(*value, "a string");
    return value->get<std::string>();
}

UpdateResult<std::string> absoluteUrl(const Json& value)
{
    if (!value.is_string())
        return typeError(value, "a URL string");
    auto url = Url::parse(value.get<std::string>());
    if (!url)
        return shapeError("invalid value: " + value.dump() + ", expected an absolute URL: " + url.error().text());
    return url->text();
}

UpdateResult<PlatformAsset> readAsset(const Json& value)
{
    if (!value.is_object())
        return typeError(value, "a map with `url` and `signature`");
    auto url = value.find("url");
    // Here a null url or signature is found rather than treated as absent, and it then fails the
    // type check.
    if (url == value.end())
        return shapeError("missing field `url`");
    auto signature = value.find("signature");
    if (signature == value.end())
        return shapeError("missing field `signature`");
    if (!signature->is_string())
        return typeError(*signature, "a string");
    return PlatformAsset{TRY(absoluteUrl(*url)), signature->get<std::string>()};
}

} // namespace

UpdateResult<ReleaseManifest> ReleaseManifest::read(const nlohmann::json& value)
{
    if (!value.is_object())
        return typeError(value, "a release manifest map");

    ReleaseManifest manifest;
    auto version = value.find("version");
    // "name" is read only when there is no "version" member at all; a null "version" fails the
    // type check instead of falling back.
    if (version == value.end())
        version = value.find("name");
    if (version == value.end())
        return shapeError("missing field `version`");
    if (!version->is_string())
        return typeError(*version, "a string");
    std::string versionText = version->get<std::string>();
    // Every leading 'v' is dropped before parsing: "v1.2.3" and "vv1.2.3" both parse as 1.2.3.
    versionText.erase(0, versionText.find_first_not_of('v'));
    auto parsed = SemanticVersion::parse(versionText);
    if (!parsed)
        return shapeError(parsed.error().text());
    manifest.version = *parsed;

    manifest.notes = TRY(optionalText(value, "notes"));
    if (auto published = TRY(optionalText(value, "pub_date"))) {
        auto date = OffsetDateTime::parseRfc3339(*published);
        if (!date)
            return shapeError("invalid value for `pub_date`: " + date.error().text());
        manifest.publishedAt = *date;
    }

    // Map form returns here without reading a top-level url or signature, so on success exactly
    // one of platforms and flatAsset is set, even when the map is empty.
    if (const Json* platforms = present(value, "platforms")) {
        if (!platforms->is_object())
            return typeError(*platforms, "a map of platforms");
        manifest.platforms.emplace();
        for (const auto& [key, asset] : platforms->items())
            manifest.platforms->emplace(key, TRY(readAsset(asset)));
        return manifest;
    }

    // Flat form: url and signature must both be present and not null.
    const Json* url = present(value, "url");
    if (!url)
        return shapeError("the `url` field was not set on the updater response");
    auto signature = TRY(optionalText(value, "signature"));
    if (!signature)
        return shapeError("the `signature` field was not set on the updater response");
    manifest.flatAsset = PlatformAsset{TRY(absoluteUrl(*url)), *signature};
    return manifest;
}

} // namespace tavrel
