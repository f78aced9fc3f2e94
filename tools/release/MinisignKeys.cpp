/*
 * Writes and reads minisign key files. A secret key file is a fixed 158-byte record at the offsets
 * below. secretKeyFile fills it, checksums the plaintext and, when given a password, XORs the part
 * from the key id onward with an scrypt stream. readSecretKeyFile reverses those steps: it checks
 * the algorithm and KDF tags, decrypts, verifies the checksum and derives the public key. The key
 * id and the scrypt limits are stored as little-endian 64-bit numbers by the two helpers.
 */
#include "tools/release/MinisignKeys.h"

#include "tools/release/Base64.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace tavrel::release {
namespace {

// The layout of a secret key file's decoded bytes. Everything after the limits is what a password encrypts.
constexpr std::size_t algorithmAt = 0, kdfAt = 2, checksumAlgorithmAt = 4, saltAt = 6, opsLimitAt = 38,
                      memLimitAt = 46, keyIdAt = 54, secretKeyAt = 62, checksumAt = 126, secretKeyFileSize = 158;
// The encrypted span is 158 - 54 = 104 bytes: the 8-byte id, the 64-byte secret key and the
// 32-byte checksum.
constexpr std::size_t encryptedAt = keyIdAt, encryptedSize = secretKeyFileSize - keyIdAt;
// minisign's limits: crypto_pwhash_scryptsalsa208sha256's "sensitive" ones.
constexpr std::uint64_t opsLimit = 33554432, memLimit = 1073741824;

// Stores the least significant byte first. For example, 1073741824 (0x40000000) gives 00 00 00 40
// 00 00 00 00.
void storeLittleEndian(std::uint8_t* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads from the last byte down, so at[0] becomes the lowest byte. This is the inverse of
// storeLittleEndian.
std::uint64_t loadLittleEndian(const std::uint8_t* at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// BLAKE2b-256 over the algorithm, the key id and the secret key.
std::array<std::uint8_t, 32> checksumOf(const std::uint8_t* file)
{
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash_state state;
    // The hash is unkeyed and covers neither the KDF tag, the salt nor the limits. It is computed
    // on the plaintext, so the reader can only compare it after decrypting.
    crypto_generichash_init(&state, nullptr, 0, checksum.size());
    crypto_generichash_update(&state, file + algorithmAt, 2);
    crypto_generichash_update(&state, file + keyIdAt, 8);
    crypto_generichash_update(&state, file + secretKeyAt, 64);
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    return checksum;
}

// XOR makes this function its own inverse, so it both encrypts and decrypts. It reads the salt and
// limits from the file itself, so they must be stored before it is called.
Result<void> applyPasswordStream(std::uint8_t* file, const std::string& password)
{
    std::array<std::uint8_t, encryptedSize> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           file + saltAt, loadLittleEndian(file + opsLimitAt),
                                           loadLittleEndian(file + memLimitAt))
        != 0)
        return failure("cannot derive the key's encryption from the password (out of memory?)");
    for (std::size_t i = 0; i < encryptedSize; ++i)
        file[encryptedAt + i] ^= stream[i];
    // The derived stream is key material and is wiped once it has been used.
    sodium_memzero(stream.data(), stream.size());
    return {};
}

} // namespace

KeyPair KeyPair::generate()
{
    KeyPair keys;
    crypto_sign_keypair(keys.publicKey.data(), keys.secretKey.data());
    // The id is random and independent of the key.
    randombytes_buf(keys.keyId.data(), keys.keyId.size());
    return keys;
}

std::string KeyPair::keyIdText() const
{
    // 16 hex digits plus NUL. Since byte 0 is the lowest byte, it is printed last: id bytes FD 29
    // 15 5D 31 0E 84 2A print as 2A840E315D1529FD.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(loadLittleEndian(keyId.data())));
    return text;
}

std::string publicKeyFile(const KeyPair& keys)
{
    // 2 + 8 + 32 = 42 bytes, which give 56 Base64 characters.
    std::vector<std::uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), keys.keyId.begin(), keys.keyId.end());
    bytes.insert(bytes.end(), keys.publicKey.begin(), keys.publicKey.end());
    return "untrusted comment: minisign public key " + keys.keyIdText() + "\n" + toBase64(bytes) + "\n";
}

Result<std::string> secretKeyFile(const KeyPair& keys, const std::optional<std::string>& password)
{
    std::array<std::uint8_t, secretKeyFileSize> file{};
    std::memcpy(file.data() + algorithmAt, "Ed", 2);
    std::memcpy(file.data() + checksumAlgorithmAt, "B2", 2);
    std::memcpy(file.data() + keyIdAt, keys.keyId.data(), 8);
    std::memcpy(file.data() + secretKeyAt, keys.secretKey.data(), 64);
    // The checksum is taken before any encryption, so it covers the plaintext key.
    auto checksum = checksumOf(file.data());
    std::memcpy(file.data() + checksumAt, checksum.data(), checksum.size());
    // Without a password the KDF tag, salt and limits stay zero, which the reader accepts as an
    // unencrypted key.
    if (password) {
        std::memcpy(file.data() + kdfAt, "Sc", 2);
        randombytes_buf(file.data() + saltAt, 32);
        storeLittleEndian(file.data() + opsLimitAt, opsLimit);
        storeLittleEndian(file.data() + memLimitAt, memLimit);
        TRY(applyPasswordStream(file.data(), *password));
    }
    // 158 bytes encode to 212 characters.
    std::string encoded = toBase64(file);
    // Only the raw buffer is wiped; the encoded text is returned to the caller.
    sodium_memzero(file.data(), file.size());
    std::string comment = password ? "minisign encrypted secret key" : "minisign secret key";
    return "untrusted comment: " + comment + "\n" + encoded + "\n";
}

Result<KeyPair> readSecretKeyFile(const std::string& text, const PasswordPrompt& password)
{
    std::size_t lineEnd = text.find('\n');
    if (text.rfind("untrusted comment:", 0) != 0 || lineEnd == std::string::npos)
        return failure("not a minisign secret key file: it must start with an \"untrusted comment:\" line");
    // If there is no second newline, find gives npos and substr takes everything to the end of the
    // text.
    std::string keyLine = text.substr(lineEnd + 1, text.find('\n', lineEnd + 1) - lineEnd - 1);
    // Removes the carriage return left by CRLF line endings.
    if (!keyLine.empty() && keyLine.back() == '\r')
        keyLine.pop_back();
    auto bytes = fromBase64(keyLine);
    if (!bytes || bytes->size() != secretKeyFileSize)
        return failure("not a minisign secret key file: its second line is not the Base64 of a key");
    std::uint8_t* file = bytes->data();
    if (std::memcmp(file + algorithmAt, "Ed", 2) != 0 || std::memcmp(file + checksumAlgorithmAt, "B2", 2) != 0)
        return failure("the secret key uses an algorithm this tool does not know");

    static constexpr std::uint8_t noKdf[2] = {0, 0};
    // The KDF tag must be either "Sc" or two zero bytes; anything else is refused.
    bool encrypted = std::memcmp(file + kdfAt, "Sc", 2) == 0;
    if (!encrypted && std::memcmp(file + kdfAt, noKdf, 2) != 0)
        return failure("the secret key is protected by a key derivation this tool does not know");
    // minisign asks for 32 Mi operations and 1 GiB; a file that asks far more is not one of its keys.
    if (encrypted && (loadLittleEndian(file + opsLimitAt) > 4 * opsLimit || loadLittleEndian(file + memLimitAt) > 4 * memLimit))
        return failure("the secret key asks for more work to unlock than any minisign key does");
    // The prompt is called only here, for encrypted keys, and a failing prompt ends the read with
    // its error.
    if (encrypted)
        TRY(applyPasswordStream(file, TRY(password())));

    // minisign leaves the checksum of a key without a password empty, so only a present one is checked.
    static constexpr std::array<std::uint8_t, 32> noChecksum{};
    // A wrong password decrypts to random-looking bytes, so the checksum no longer matches.
    // Encrypted keys are therefore always checked, even when their stored checksum happens to be
    // zero.
    auto expected = checksumOf(file);
    bool checksumEmpty = std::memcmp(file + checksumAt, noChecksum.data(), 32) == 0;
    if ((encrypted || !checksumEmpty) && sodium_memcmp(file + checksumAt, expected.data(), 32) != 0) {
        // Wiped before returning the error so that decrypted bytes do not linger.
        sodium_memzero(file, secretKeyFileSize);
        return failure(encrypted ? "wrong password for the secret key" : "the secret key file is damaged (its checksum differs)");
    }

    KeyPair keys;
    std::memcpy(keys.keyId.data(), file + keyIdAt, 8);
    std::memcpy(keys.secretKey.data(), file + secretKeyAt, 64);
    // The file stores no public key, so it is computed from the secret key.
    crypto_sign_ed25519_sk_to_pk(keys.publicKey.data(), keys.secretKey.data());
    sodium_memzero(file, secretKeyFileSize);
    return keys;
}

} // namespace tavrel::release
