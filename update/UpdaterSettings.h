#pragma once

#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tavrel {

// The updater's configuration section. Every key is accepted in camel case and in kebab case.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    bool dangerousInsecureTransportProtocol = false;
    bool dangerousAcceptInvalidCerts = false;
    bool dangerousAcceptInvalidHostnames = false;
    bool requireSignedVersion = false;
    bool allowDowngrades = false;

    // Reads and checks a section. Every endpoint must be an absolute URL, and an https one unless insecure
    // transport is allowed.
    static Result<UpdaterSettings> read(const nlohmann::ordered_json& section);
};

} // namespace tavrel
