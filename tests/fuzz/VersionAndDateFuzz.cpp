// Any text as a semantic version and as an RFC 3339 date-time: what parses writes back to text that parses
// to the same value.

#include "base/DateTime.h"
#include "base/SemanticVersion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto version = tavrel::SemanticVersion::parse(text)) {
        auto again = tavrel::SemanticVersion::parse(version->toString());
        if (!again || !(*again == *version))
            std::abort();
    }
    if (auto moment = tavrel::OffsetDateTime::parseRfc3339(text)) {
        auto again = tavrel::OffsetDateTime::parseRfc3339(moment->formatRfc3339());
        if (!again || !(*again == *moment))
            std::abort();
    }
    return 0;
}
