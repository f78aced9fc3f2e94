/*
 * Checks OffsetDateTime::parseRfc3339 and formatRfc3339 against a table of accepted texts and a
 * list of rejected ones. Each accepted case gives the expected unix seconds, nanoseconds, offset
 * in seconds and the canonical text written back.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(DateTime, ParsesRfc3339AndWritesItBack)
{
    struct Case {
        std::string_view text;
        std::int64_t unixSeconds;
        std::uint32_t nanoseconds;
        std::int32_t offset;
        std::string_view written;
    };
    // Writing back upper-cases t and z, prints +00:00 as Z, and keeps only the fraction digits
    // needed (.25). A leap second 60 is held at 59.999999999, and -04:30 is -(4·3600 + 30·60) =
    // -16200 seconds.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        {"2024-05-01t10:00:00z", 1714557600, 0, 0, "2024-05-01T10:00:00Z"},
        {"2024-05-01T12:00:00+02:00", 1714557600, 0, 7200, "2024-05-01T12:00:00+02:00"},
        {"2024-05-01T05:30:00.25-04:30", 1714557600, 250000000, -16200, "2024-05-01T05:30:00.25-04:30"},
        {"2024-02-29T00:00:00+00:00", 1709164800, 0, 0, "2024-02-29T00:00:00Z"},
        {"1969-12-31T23:59:59.123456789Z", -1, 123456789, 0, "1969-12-31T23:59:59.123456789Z"},
        {"2016-12-31T23:59:60Z", 1483228799, 999999999, 0, "2016-12-31T23:59:59.999999999Z"},
    };
    for (const auto& c : cases) {
        auto parsed = OffsetDateTime::parseRfc3339(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
        EXPECT_EQ(parsed->unixSeconds, c.unixSeconds) << c.text;
        EXPECT_EQ(parsed->nanoseconds, c.nanoseconds) << c.text;
        EXPECT_EQ(parsed->offsetSeconds, c.offset) << c.text;
        EXPECT_EQ(parsed->formatRfc3339(), c.written) << c.text;
    }
}

TEST(DateTime, RejectsWhatIsNotAnRfc3339DateTime)
{
    // Refused forms include a missing time or offset, out-of-range fields, a one-digit offset
    // hour, an empty fraction, a trailing space, a two-digit year and empty text.
    for (std::string_view text : {"2024-05-01", "2024-05-01T10:00", "2024-05-01T10:00:00", "2024-13-01T00:00:00Z",
                                  "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:00:00+2:00",
                                  "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00Z ", "24-05-01T10:00:00Z", ""}) {
        EXPECT_FALSE(OffsetDateTime::parseRfc3339(text)) << '"' << text << '"';
    }
}

} // namespace
} // namespace tavrel
