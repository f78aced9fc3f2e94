#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrel::release {

// An Ed25519 key pair with the 8-byte key id that minisign files carry.
struct KeyPair {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 64> secretKey{};

    static KeyPair generate();
    // "2A840E315D1529FD": the id as minisign prints it, a little-endian number in hexadecimal.
    std::string keyIdText() const;
};

// Asks for the secret key's password, only when the key file is encrypted.
using PasswordPrompt = std::function<Result<std::string>()>;

// The two-line public key file: a comment naming the key id, then Base64 of "Ed", the id and the key.
std::string publicKeyFile(const KeyPair& keys);

// The two-line secret key file. With a password the key is encrypted as minisign does it: the id, key and
// checksum are XORed with a stream that scrypt derives from the password and a random salt, with
// minisign's own (memory-hard) limits. Without one the key is stored as it is.
Result<std::string> secretKeyFile(const KeyPair& keys, const std::optional<std::string>& password);

// Reads a secret key file made by this tool or by minisign, asking for the password when it is encrypted.
// A wrong password is told apart from a damaged file by the key's checksum.
Result<KeyPair> readSecretKeyFile(const std::string& text, const PasswordPrompt& password);

} // namespace tavrel::release
