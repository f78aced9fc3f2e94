/*
 * Parses and writes RFC 3339 date-times. Parsing walks the text once with a cursor and checks each
 * field. Days are counted from 1970 on a calendar whose year starts in March, which turns a date
 * and time of day into Unix seconds and back. The offset is subtracted when parsing and added back
 * when formatting, so the same local wall time is shown.
 */
#include "base/DateTime.h"

#include <cstdio>

namespace tavrel {
namespace {

bool isLeapYear(std::int64_t year)
{
    // 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12; the parser checks the range before it calls this.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before.
    year -= month <= 2;
    // Floor division by 400, so years before 0 land in a negative era.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and
    // 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    // After the shift, day 0 is 0000-03-01, the start of an era.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthPart = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
    month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
    // The year is taken back up by one for January and February, undoing the shift in
    // `daysFromCivil`.
    year = yearOfEra + era * 400 + (month <= 2);
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // Reads exactly `count` digits. On failure the cursor stays on the character that broke the
    // run, and `value` holds only part of the number.
    bool digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i, ++m_at) {
            if (m_at >= m_text.size() || m_text[m_at] < '0' || m_text[m_at] > '9')
                return false;
            value = value * 10 + (m_text[m_at] - '0');
        }
        return true;
    }
    // Consumes the character only when it matches, so several alternatives can be tried in turn.
    bool literal(char c) { return m_at < m_text.size() && m_text[m_at] == c ? (++m_at, true) : false; }
    bool atEnd() const { return m_at == m_text.size(); }
    // At the end it returns '\0', which is not a digit and ends digit loops.
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void skip() { ++m_at; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

Result<OffsetDateTime> OffsetDateTime::parseRfc3339(std::string_view text)
{
    Reader reader(text);
    int year, month, day, hour, minute, second;
    if (!reader.digits(4, year) || !reader.literal('-') || !reader.digits(2, month) || !reader.literal('-')
        || !reader.digits(2, day))
        return failure("the date must be written as YYYY-MM-DD");
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return failure("the date does not exist");
    if (!(reader.literal('T') || reader.literal('t') || reader.literal(' ')))
        return failure("the date must be followed by a time (\"T\")");
    if (!reader.digits(2, hour) || !reader.literal(':') || !reader.digits(2, minute) || !reader.literal(':')
        || !reader.digits(2, second))
        return failure("the time must be written as HH:MM:SS");
    // Any hour may carry a second of 60; the parser does not check that it falls at the end of a
    // minute.
    if (hour > 23 || minute > 59 || second > 60)
        return failure("the time is out of range");

    std::uint32_t nanoseconds = 0;
    if (reader.literal('.')) {
        int digitCount = 0;
        while (reader.peek() >= '0' && reader.peek() <= '9') {
            // Digits past the ninth are consumed but dropped, so the fraction is truncated, not
            // rounded.
            if (digitCount < 9)
                nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(reader.peek() - '0');
            ++digitCount;
            reader.skip();
        }
        if (digitCount == 0)
            return failure("a decimal point must be followed by digits");
        // Pads to nanoseconds: ".25" reads as 25, then ×10 seven times gives 250,000,000.
        for (int i = digitCount; i < 9; ++i)
            nanoseconds *= 10;
    }

    std::int32_t offset = 0;
    if (!(reader.literal('Z') || reader.literal('z'))) {
        char sign = reader.peek();
        int offsetHours, offsetMinutes;
        // The sign is skipped only after it is known to be '+' or '-'.
        if ((sign != '+' && sign != '-') || (reader.skip(), !reader.digits(2, offsetHours)) || !reader.literal(':')
            || !reader.digits(2, offsetMinutes))
            return failure("the time must end with \"Z\" or an offset such as +02:00");
        if (offsetHours > 23 || offsetMinutes > 59)
            return failure("the offset is out of range");
        // "-05:30" gives −19800 seconds.
        offset = (offsetHours * 3600 + offsetMinutes * 60) * (sign == '-' ? -1 : 1);
    }
    if (!reader.atEnd())
        return failure("unexpected text after the date-time");

    if (second == 60) {
        second = 59;
        nanoseconds = 999'999'999;
    }
    std::int64_t local = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // Local time minus the offset gives UTC: "12:00:00+02:00" stores the Unix second of 10:00:00Z.
    return OffsetDateTime{local - offset, nanoseconds, offset};
}

std::string OffsetDateTime::formatRfc3339() const
{
    std::int64_t local = unixSeconds + offsetSeconds;
    // Floor division keeps the time of day non-negative: local −1 gives day −1 and second 86399,
    // which is 1969-12-31T23:59:59.
    std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    std::int64_t secondOfDay = local - days * 86400;
    std::int64_t year;
    int month, day;
    civilFromDays(days, year, month, day);

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02lld:%02lld:%02lld", static_cast<long long>(year),
                               month, day, static_cast<long long>(secondOfDay / 3600),
                               static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    std::string text(buffer, static_cast<std::size_t>(length));
    if (nanoseconds) {
        std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
        std::string fraction = buffer;
        // Trailing zeros are trimmed: 250000000 becomes ".25". Non-zero nanoseconds always leave
        // at least one digit.
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += fraction;
    }
    // An offset of zero is always written as "Z", even when it was parsed from "+00:00" or
    // "-00:00".
    if (offsetSeconds == 0)
        return text + "Z";
    std::int32_t magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    // Only hours and minutes of the offset are written; any leftover seconds are dropped.
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return text + buffer;
}

} // namespace tavrel
