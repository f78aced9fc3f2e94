/*
 * Wraps libsodium's Base64 in its original variant, which uses the standard alphabet with padding,
 * for both encoding and strict decoding.
 */
#include "tools/release/Base64.h"

#include <sodium.h>

namespace tavrel::release {

std::string toBase64(std::span<const std::uint8_t> bytes)
{
    // The encoded length libsodium reports includes a terminating NUL. For example, 3 bytes give 4
    // characters plus 1.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

std::string toBase64(std::string_view text)
{
    return toBase64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text)
{
    // Each 4 characters decode to at most 3 bytes, plus slack; 8 characters give a 9-byte buffer.
    // The actual decoded length arrives in length.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed and no characters are ignored, the decoder can stop at an
    // unexpected character without failing. Requiring end to reach the end of the text rejects
    // trailing bytes such as a newline.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace tavrel::release
