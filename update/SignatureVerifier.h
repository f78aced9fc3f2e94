#pragma once

#include "update/UpdaterError.h"

#include <cstdint>
#include <span>
#include <string>

namespace tavrel {

struct SignatureCheckRequest {
    // Base64 of a minisign public key file.
    std::string publicKeyText;
    // Base64 of a minisign signature file.
    std::string signatureText;
    // The version the endpoint announced, which a "version:" field of the trusted comment must name.
    std::string announcedVersion;
    bool requireSignedVersion = false;
};

// Proves that the archive was signed with the configured key for the announced version. Accepts signatures
// over the bytes ("Ed") and over their BLAKE2b-512 digest ("ED").
UpdateResult<void> verifyUpdateSignature(const SignatureCheckRequest& request, std::span<const std::uint8_t> archive);

} // namespace tavrel
