#include "base/SemanticVersion.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrel {
namespace {

SemanticVersion version(std::string_view text)
{
    auto parsed = SemanticVersion::parse(text);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().text());
    return parsed ? *parsed : SemanticVersion();
}

TEST(SemanticVersion, ParsesEveryPart)
{
    SemanticVersion parsed = version("1.22.333-alpha.7.x-y+build.007.z");
    EXPECT_EQ(parsed.major(), 1u);
    EXPECT_EQ(parsed.minor(), 22u);
    EXPECT_EQ(parsed.patch(), 333u);
    EXPECT_EQ(parsed.preRelease(), (std::vector<std::string>{"alpha", "7", "x-y"}));
    EXPECT_EQ(parsed.build(), (std::vector<std::string>{"build", "007", "z"}));
    EXPECT_EQ(parsed.toString(), "1.22.333-alpha.7.x-y+build.007.z");
    EXPECT_EQ(version("18446744073709551615.0.0").major(), 18446744073709551615u);
}

TEST(SemanticVersion, RejectsWhatTheStandardForbids)
{
    for (std::string_view text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03",
                                  "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", "1.2.3+é",
                                  "1.2.-3", "-1.2.3", "1.2.3-beta+", "18446744073709551616.0.0", "a.b.c"}) {
        EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
    }
    // Leading zeros are allowed in build metadata, and hyphens in identifiers of both lists.
    EXPECT_TRUE(SemanticVersion::parse("1.2.3+001"));
    EXPECT_TRUE(SemanticVersion::parse("1.2.3--1+-"));
}

// Each list runs from lowest to highest.
void expectAscending(const std::vector<std::string_view>& texts, auto compare)
{
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        auto lower = version(texts[i]);
        auto higher = version(texts[i + 1]);
        EXPECT_EQ(compare(lower, higher), std::strong_ordering::less) << texts[i] << " < " << texts[i + 1];
        EXPECT_EQ(compare(higher, lower), std::strong_ordering::greater) << texts[i + 1] << " > " << texts[i];
    }
}

TEST(SemanticVersion, PrecedenceFollowsTheStandard)
{
    // The example chain of Semantic Versioning 2.0.0, item 11, and the numeric core.
    expectAscending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                     "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0", "10.0.0"},
                    SemanticVersion::comparePrecedence);
    // Numeric identifiers compare by value at any length, below alphanumeric ones, which compare in ASCII.
    expectAscending({"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999", "1.0.0-A", "1.0.0-a", "1.0.0-a-"},
                    SemanticVersion::comparePrecedence);

    // Build metadata is ignored by precedence.
    EXPECT_EQ(SemanticVersion::comparePrecedence(version("1.0.0+zzz"), version("1.0.0")), std::strong_ordering::equal);
    EXPECT_EQ(SemanticVersion::comparePrecedence(version("1.0.0-rc.1+b"), version("1.0.0-rc.1+a")),
              std::strong_ordering::equal);
}

TEST(SemanticVersion, FullOrderRanksBuildMetadata)
{
    auto fullOrder = [](const SemanticVersion& a, const SemanticVersion& b) { return a <=> b; };
    // No metadata ranks below any; numeric by value, then fewer leading zeros first; numeric below
    // alphanumeric; a longer list above its own prefix.
    expectAscending({"1.0.0", "1.0.0+1", "1.0.0+01", "1.0.0+001", "1.0.0+2", "1.0.0+10", "1.0.0+10.a", "1.0.0+A",
                     "1.0.0+a", "1.0.0+a.0", "1.0.0+b"},
                    fullOrder);
    // Build metadata never outranks the pre-release or the core.
    expectAscending({"1.0.0-rc.1+zzz", "1.0.0", "1.0.0+1", "1.0.1-0", "1.0.1"}, fullOrder);

    EXPECT_EQ(version("1.0.0+1"), version("1.0.0+1"));
    EXPECT_NE(version("1.0.0+1"), version("1.0.0+01"));
    EXPECT_NE(version("1.0.0+1"), version("1.0.0"));
    EXPECT_GT(version("1.0.0+1"), version("1.0.0"));
}

} // namespace
} // namespace tavrel
