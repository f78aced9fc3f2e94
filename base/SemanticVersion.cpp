/*
 * Parses, prints and orders semantic versions. Parsing splits off build metadata at the first '+',
 * then a pre-release at the first '-'. It reads exactly three dot-separated numbers and validates
 * each identifier list. Both orders compare the numeric core first, then pre-release identifiers
 * one by one. The total order then breaks ties with build identifiers using the same rules.
 */
#include "base/SemanticVersion.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tavrel {
namespace {

bool isDigits(std::string_view text)
{
    // An empty string is not digits, so empty identifiers never count as numeric.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view text)
{
    // ASCII letters, digits and '-' only; dots are split off before this check.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

Result<std::uint64_t> parseNumber(std::string_view text, std::string_view what)
{
    if (!isDigits(text))
        return failure("invalid " + std::string(what) + " version number \"" + std::string(text) + "\"");
    // "0" is allowed, "007" is not.
    if (text.size() > 1 && text.front() == '0')
        return failure("invalid leading zero in " + std::string(what) + " version number");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `isDigits` guarantees every character is a digit, so this fails only when the value
    // overflows, as with 18446744073709551616.
    if (error != std::errc() || end != text.data() + text.size())
        return failure("value of " + std::string(what) + " version number exceeds the largest 64-bit integer");
    return value;
}

Result<std::vector<std::string>> parseIdentifiers(std::string_view text, bool isPreRelease)
{
    std::string_view what = isPreRelease ? "pre-release" : "build metadata";
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // A length of npos takes the rest of the text, as the last segment needs.
        std::string_view identifier = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Catches "1.0.0-", "rc..1", ".rc" and "rc.".
        if (identifier.empty())
            return failure("empty identifier segment in " + std::string(what));
        if (!isIdentifier(identifier))
            return failure("unexpected character in " + std::string(what) + " \"" + std::string(identifier) + "\"");
        // Leading zeros are refused only in numeric pre-release identifiers; "01a" and build
        // metadata "001" pass.
        if (isPreRelease && isDigits(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return failure("invalid leading zero in pre-release identifier \"" + std::string(identifier) + "\"");
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos)
            return identifiers;
        start = dot + 1;
    }
}

// Compares two digit strings of any length by numeric value.
std::strong_ordering compareNumeric(std::string_view a, std::string_view b)
{
    // `min` guards an all-zero string: npos becomes its size and the whole string is removed,
    // leaving empty, which equals 0.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With zeros stripped, the longer number is the larger: "0010" against "9" compares "10" with
    // "9" and gives greater.
    if (auto bySize = a.size() <=> b.size(); bySize != 0)
        return bySize;
    // Equal lengths of digits compare correctly as text.
    return a.compare(b) <=> 0;
}

// One identifier of a pre-release or build list: numeric ones by value and below alphanumeric ones,
// alphanumeric ones in ASCII order. Equal numeric values with different leading zeros (possible only in
// build metadata) put the one with fewer zeros first.
std::strong_ordering compareIdentifier(std::string_view a, std::string_view b)
{
    bool aNumeric = isDigits(a);
    bool bNumeric = isDigits(b);
    if (aNumeric && bNumeric) {
        if (auto byValue = compareNumeric(a, b); byValue != 0)
            return byValue;
        // "1" ranks before "01", which ranks before "001".
        return a.size() <=> b.size();
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compareIdentifierLists(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto order = compareIdentifier(a[i], b[i]); order != 0)
            return order;
    }
    // When one list is a prefix of the other, the shorter ranks lower: "alpha" < "alpha.1".
    return a.size() <=> b.size();
}

} // namespace

SemanticVersion::SemanticVersion(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                                 std::vector<std::string> preRelease, std::vector<std::string> build)
    : m_major(major), m_minor(minor), m_patch(patch), m_preRelease(std::move(preRelease)), m_build(std::move(build))
{
}

Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    if (text.empty())
        return failure("empty string, expected a semver version");

    std::string_view core = text;
    std::string_view preRelease;
    std::string_view build;
    bool hasPreRelease = false;
    bool hasBuild = false;
    // The '+' is split off first so hyphens in build metadata, as in "1.0.0+build-5", are not
    // taken as a pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        hasBuild = true;
    }
    // Only the first '-' starts the pre-release; later hyphens belong to it, so "1.0.0-rc-1" has
    // the identifier "rc-1".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        preRelease = core.substr(dash + 1);
        core = core.substr(0, dash);
        hasPreRelease = true;
    }

    std::uint64_t numbers[3] = {};
    static constexpr std::string_view names[3] = {"major", "minor", "patch"};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return failure("\"" + std::string(text) + "\" is not of the form MAJOR.MINOR.PATCH");
        // A bad number returns its error from `parse` at once.
        numbers[i] = TRY(parseNumber(core.substr(0, dot), names[i]));
        core = i < 2 ? core.substr(dot + 1) : std::string_view();
    }

    SemanticVersion version(numbers[0], numbers[1], numbers[2]);
    // The flags keep a present but empty part ("1.0.0-") apart from an absent one, so the empty
    // part is rejected.
    if (hasPreRelease)
        version.m_preRelease = TRY(parseIdentifiers(preRelease, true));
    if (hasBuild)
        version.m_build = TRY(parseIdentifiers(build, false));
    return version;
}

std::string SemanticVersion::toString() const
{
    auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (const auto& part : parts)
            joined += (joined.empty() ? "" : ".") + part;
        return joined;
    };
    std::string text = std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
    // Lists from `parse` are never empty when present, so parsed text round-trips.
    if (!m_preRelease.empty())
        text += "-" + join(m_preRelease);
    if (!m_build.empty())
        text += "+" + join(m_build);
    return text;
}

std::strong_ordering SemanticVersion::comparePrecedence(const SemanticVersion& a, const SemanticVersion& b)
{
    // Major, then minor, then patch.
    if (auto order = std::tie(a.m_major, a.m_minor, a.m_patch) <=> std::tie(b.m_major, b.m_minor, b.m_patch); order != 0)
        return order;
    // A version without a pre-release ranks above every pre-release of the same core.
    if (a.m_preRelease.empty() != b.m_preRelease.empty())
        return a.m_preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Build metadata plays no part here: 1.0.0+a and 1.0.0+b have equal precedence.
    return compareIdentifierLists(a.m_preRelease, b.m_preRelease);
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b)
{
    if (auto order = SemanticVersion::comparePrecedence(a, b); order != 0)
        return order;
    // An empty build list is shorter than any other, so a version without metadata ranks below the
    // same version with it.
    return compareIdentifierLists(a.m_build, b.m_build);
}

} // namespace tavrel
