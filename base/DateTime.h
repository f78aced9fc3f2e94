#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// A moment with the UTC offset it was written in, as RFC 3339 date-times carry it.
struct OffsetDateTime {
    std::int64_t unixSeconds = 0;   // seconds since 1970-01-01T00:00:00Z
    std::uint32_t nanoseconds = 0;
    std::int32_t offsetSeconds = 0; // east of UTC

    // Parses "2024-05-01T10:00:00Z", "2024-05-01t10:00:00.25+02:00" and the like. A leap second (":60") is
    // read as the last nanosecond of the second before it.
    static Result<OffsetDateTime> parseRfc3339(std::string_view text);

    // Writes the moment in its own offset: "2024-05-01T10:00:00Z", "2024-05-01T12:00:00.25+02:00".
    std::string formatRfc3339() const;

    friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

} // namespace tavrel
