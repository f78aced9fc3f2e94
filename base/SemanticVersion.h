#pragma once

#include "base/Result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// A version as Semantic Versioning 2.0.0 defines it: MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
//
// Two orders exist. `comparePrecedence` is the standard's precedence, which ignores build metadata.
// `operator<=>` extends it to a total order in which build metadata also counts (no metadata ranks below
// any; identifiers compared one by one, numeric ones by value and then by fewer leading zeros first), so
// that 1.0.0+1 is newer than 1.0.0. Equality compares every part, build metadata included.
class SemanticVersion {
public:
    SemanticVersion() = default;
    SemanticVersion(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                    std::vector<std::string> preRelease = {}, std::vector<std::string> build = {});

    static Result<SemanticVersion> parse(std::string_view text);

    std::uint64_t major() const { return m_major; }
    std::uint64_t minor() const { return m_minor; }
    std::uint64_t patch() const { return m_patch; }
    const std::vector<std::string>& preRelease() const { return m_preRelease; }
    const std::vector<std::string>& build() const { return m_build; }

    std::string toString() const;

    static std::strong_ordering comparePrecedence(const SemanticVersion&, const SemanticVersion&);

    friend std::strong_ordering operator<=>(const SemanticVersion&, const SemanticVersion&);
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;

private:
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    std::vector<std::string> m_preRelease;
    std::vector<std::string> m_build;
};

} // namespace tavrel
