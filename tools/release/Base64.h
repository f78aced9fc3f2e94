#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::release {

// Standard Base64 with padding, as minisign files use it.
std::string toBase64(std::span<const std::uint8_t> bytes);
std::string toBase64(std::string_view text);
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

} // namespace tavrel::release
