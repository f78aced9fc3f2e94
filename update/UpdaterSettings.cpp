/*
 * Reads the updater's settings from a JSON section, rejecting wrong types with messages that
 * describe the value found. Endpoints are parsed as URLs and kept in their parsed text form,
 * pubkey is required, and the boolean flags are accepted under camel-case or kebab-case names.
 * Unless insecure transport is allowed, every endpoint must use https.
 */
#include "update/UpdaterSettings.h"

#include "update/Url.h"
#include "base/JsonDescription.h"
#include "update/UpdaterError.h"

namespace tavrel {
namespace {

using Json = nlohmann::ordered_json;

// The member under its camel-case name or its kebab-case second form.
const Json* member(const Json& section, const char* camel, const char* kebab)
{
    // The camel-case name wins when both are present; a null kebab, as for endpoints and pubkey,
    // means there is no second form.
    if (auto found = section.find(camel); found != section.end())
        return &*found;
    if (kebab) {
        if (auto found = section.find(kebab); found != section.end())
            return &*found;
    }
    return nullptr;
}

// An absent flag keeps its default; a present non-boolean, null included, fails the read.
Result<void> readFlag(const Json& section, const char* camel, const char* kebab, bool& flag)
{
    const Json* value = member(section, camel, kebab);
    if (!value)
        return {};
    if (!value->is_boolean())
        return failure("invalid type: " + describeJsonValue(*value) + ", expected a boolean for `" + camel + "`");
    flag = value->get<bool>();
    return {};
}

} // namespace

Result<UpdaterSettings> UpdaterSettings::read(const nlohmann::ordered_json& section)
{
    if (!section.is_object())
        return failure("invalid type: " + describeJsonValue(section) + ", expected the updater settings as a map");

    UpdaterSettings settings;
    // Without endpoints the list stays empty and the read goes on.
    if (const Json* endpoints = member(section, "endpoints", nullptr)) {
        if (!endpoints->is_array())
            return failure("invalid type: " + describeJsonValue(*endpoints) + ", expected a sequence of URLs for `endpoints`");
        for (const Json& endpoint : *endpoints) {
            if (!endpoint.is_string())
                return failure("invalid type: " + describeJsonValue(endpoint) + ", expected a URL string in `endpoints`");
            auto parsed = Url::parse(endpoint.get<std::string>());
            if (!parsed)
                return failure("invalid value: " + endpoint.dump() + ", expected an absolute URL in `endpoints`: "
                               + parsed.error().text());
            // Keeps the parsed URL's text, not the string as written.
            settings.endpoints.push_back(parsed->text());
        }
    }

    // Required even when every other member is valid.
    const Json* pubkey = member(section, "pubkey", nullptr);
    if (!pubkey)
        return failure("missing field `pubkey`");
    if (!pubkey->is_string())
        return failure("invalid type: " + describeJsonValue(*pubkey) + ", expected a string for `pubkey`");
    settings.pubkey = pubkey->get<std::string>();

    TRY(readFlag(section, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
                 settings.dangerousInsecureTransportProtocol));
    TRY(readFlag(section, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
                 settings.dangerousAcceptInvalidCerts));
    TRY(readFlag(section, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
                 settings.dangerousAcceptInvalidHostnames));
    TRY(readFlag(section, "requireSignedVersion", "require-signed-version", settings.requireSignedVersion));
    TRY(readFlag(section, "allowDowngrades", "allow-downgrades", settings.allowDowngrades));
    // "windows" holds settings for another operating system; it is accepted and ignored.

    if (!settings.dangerousInsecureTransportProtocol) {
        for (const auto& endpoint : settings.endpoints) {
            // Checked after all the flags are read, so the flag's place in the section does not
            // matter; the first endpoint that is not https fails the whole read.
            if (Url::parse(endpoint)->scheme() != "https")
                return failure(UpdaterError::insecureEndpoint().text());
        }
    }
    return settings;
}

} // namespace tavrel
