/*
 * Checks how CommandArguments reads typed members out of a command's JSON arguments by key. A
 * required member must be present, while an optional one falls back to a default. A failed read
 * yields a result that tests false and carries an error whose text names the key, the command and
 * the cause in one sentence. The cases cover missing and null input, wrong JSON types, integers
 * outside the 32-bit range, and bad elements inside a list.
 */
#include "shell/CommandArguments.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(CommandArguments, ReadsMembersAndDefaults)
{
    auto arguments = nlohmann::json::parse(R"({"code": -3, "title": "Hi", "paths": ["a", "b"], "recursive": null})");
    CommandArguments read(arguments, "exit");
    EXPECT_EQ(read.required<std::int32_t>("code"), -3);
    EXPECT_EQ(read.required<std::string>("title"), "Hi");
    EXPECT_EQ(read.required<std::vector<std::string>>("paths"), (std::vector<std::string>{"a", "b"}));
    // A member that is present but null takes the default, here true.
    EXPECT_EQ(read.optional<bool>("recursive", true), true);
    EXPECT_EQ(read.optional<bool>("missing", false), false);
}

TEST(CommandArguments, SaysWhichMemberIsWrongAndWhy)
{
    struct Case {
        const char* arguments;
        const char* key;
        const char* text;
    };
    // 2147483648 is one above the largest int32 and -2147483649 is one below the smallest. These
    // are reported as "invalid value", not "invalid type", because they are integers of the wrong
    // size.
    const Case cases[] = {
        {R"({})", "code", "invalid args `code` for command `exit`: command exit missing required key code"},
        {R"(null)", "code", "invalid args `code` for command `exit`: command exit missing required key code"},
        {R"({"code": null})", "code", "invalid args `code` for command `exit`: invalid type: null, expected i32"},
        {R"({"code": "3"})", "code", "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32"},
        {R"({"code": 1.5})", "code", "invalid args `code` for command `exit`: invalid type: floating point `1.5`, expected i32"},
        {R"({"code": 2147483648})", "code",
         "invalid args `code` for command `exit`: invalid value: integer `2147483648`, expected i32"},
        {R"({"code": -2147483649})", "code",
         "invalid args `code` for command `exit`: invalid value: integer `-2147483649`, expected i32"},
        {R"({"code": true})", "code", "invalid args `code` for command `exit`: invalid type: boolean `true`, expected i32"},
    };
    for (const auto& c : cases) {
        auto arguments = nlohmann::json::parse(c.arguments);
        auto code = CommandArguments(arguments, "exit").required<std::int32_t>(c.key);
        // ASSERT_FALSE stops the loop before error() would be read from a successful result.
        ASSERT_FALSE(code) << c.arguments;
        EXPECT_EQ(code.error().text(), c.text);
    }
    auto arguments = nlohmann::json::parse(R"({"paths": ["a", 2], "path": 7})");
    // The error for a list names the offending element, 2, and not the list as a whole.
    EXPECT_EQ(CommandArguments(arguments, "join").required<std::vector<std::string>>("paths").error().text(),
              "invalid args `paths` for command `join`: invalid type: integer `2`, expected a string");
    // optional does not fall back to its default when the member has the wrong type; it reports an
    // error instead.
    EXPECT_EQ(CommandArguments(arguments, "basename").optional<std::string>("path", "").error().text(),
              "invalid args `path` for command `basename`: invalid type: integer `7`, expected a string");
    EXPECT_EQ(CommandArguments(arguments, "exit").required<std::int32_t>("code").error().text(),
              "invalid args `code` for command `exit`: command exit missing required key code");
}

} // namespace
} // namespace tavrel
