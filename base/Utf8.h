#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement for each maximal
// ill-formed subpart, as the Unicode standard recommends. Well-formed text comes back unchanged.
std::string repairUtf8(std::string_view bytes);

// Decodes %XX escapes into bytes; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

} // namespace tavrel
