/*
 * Tests the program's access policy and the AccessPolicy rules behind it. It checks that exactly
 * the 101 listed commands are granted, each to local pages in the window labelled "main" only. It
 * also checks that label patterns behave as globs and that denials override grants.
 */
#include "app/ProgramAccessPolicy.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrel {
namespace {

// The granted commands, service by service, written out independently of the program's table.
const std::map<std::string, std::vector<std::string>> expectedGrants = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
             "supports_multiple_windows", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
              "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

// Builds full command names as "plugin:<service>|<command>", e.g. "plugin:dialog|open".
std::set<std::string> expectedNames()
{
    std::set<std::string> names;
    for (const auto& [service, commands] : expectedGrants)
        for (const auto& command : commands)
            names.insert("plugin:" + service + "|" + command);
    return names;
}

// Every grant must be a single local, window-only grant for "main", with no webview patterns, no
// scope and no denials anywhere.
TEST(AccessPolicy, GrantsExactlyTheProgramsTable)
{
    auto policy = programAccessPolicy();
    ASSERT_TRUE(policy);
    std::set<std::string> granted;
    for (const auto& [name, grants] : policy->allowed()) {
        granted.insert(name);
        ASSERT_EQ(grants.size(), 1u) << name;
        EXPECT_TRUE(grants[0].local) << name;
        ASSERT_EQ(grants[0].windowPatterns.size(), 1u) << name;
        EXPECT_EQ(grants[0].windowPatterns[0].text(), "main") << name;
        EXPECT_TRUE(grants[0].webviewPatterns.empty()) << name;
        EXPECT_FALSE(grants[0].scopeId) << name;
    }
    // 101 is the sum of the table's counts: 8+3+4+5+22+8+2+1+12+4+4+28.
    EXPECT_EQ(granted.size(), 101u);
    EXPECT_EQ(granted, expectedNames());
    EXPECT_TRUE(policy->denied().empty());
}

TEST(AccessPolicy, AdmitsOnlyTheProgramsOwnPagesInMain)
{
    auto policy = *programAccessPolicy();
    const CallOrigin local = CallOrigin::local();
    const CallOrigin remote = CallOrigin::remote("https://tavrel.norvalek.com/app?shell=desktop&native=1");
    // Checks local versus remote origin, another window label, and letter case, since "Main" must
    // not match "main".
    for (const auto& name : expectedNames()) {
        EXPECT_TRUE(policy.resolve(name, "main", "main", local)) << name;
        EXPECT_FALSE(policy.resolve(name, "main", "main", remote)) << name;
        EXPECT_FALSE(policy.resolve(name, "settings", "settings", local)) << name;
        EXPECT_FALSE(policy.resolve(name, "Main", "Main", local)) << name;
    }
    // Commands that change things, and the opener, are granted to no page.
    for (const char* name : {"plugin:opener|open_url", "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir",
                             "plugin:window|set_title", "plugin:window|close", "plugin:webview|print",
                             "plugin:webview|create_webview", "plugin:app|exit", "plugin:app|app_hide", "version",
                             "plugin:dialog|ask", "plugin:updater"})
        EXPECT_FALSE(policy.resolve(name, "main", "main", local)) << name;
}

TEST(AccessPolicy, LabelPatternsAreGlobs)
{
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    // Covers *, ?, bracket sets, ranges and "!" negation; "*" matches even the empty label.
    const Case cases[] = {
        {"main", "main", true},     {"main", "main2", false},   {"ma*", "main", true},     {"*", "", true},
        {"m?in", "main", true},     {"m?in", "mn", false},      {"[mn]ain", "nain", true}, {"[!m]ain", "main", false},
        {"win-[0-9]", "win-7", true}, {"win-[0-9]", "win-x", false},
    };
    for (const auto& c : cases) {
        auto pattern = LabelPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
    }
    // Unclosed brackets must fail to compile rather than match literally.
    EXPECT_FALSE(LabelPattern::compile("win-[0-9"));
    EXPECT_FALSE(LabelPattern::compile("["));
}

TEST(AccessPolicy, DenialsWinAndWebViewLabelsCountToo)
{
    CommandGrant byWebView;
    byWebView.webviewPatterns = {*LabelPattern::compile("panel-*")};
    CommandGrant byWindow;
    byWindow.windowPatterns = {*LabelPattern::compile("main")};
    // The first map holds grants and the second denials. The default CommandGrant in the denial is
    // enough to block "main" for z, while y is admitted through its webview label "panel-1" even
    // though the window label is "other".
    AccessPolicy policy({{"plugin:x|y", {byWebView}}, {"plugin:x|z", {byWindow}}}, {{"plugin:x|z", {CommandGrant{}}}});
    EXPECT_TRUE(policy.resolve("plugin:x|y", "other", "panel-1", CallOrigin::local()));
    EXPECT_FALSE(policy.resolve("plugin:x|y", "other", "side", CallOrigin::local()));
    EXPECT_FALSE(policy.resolve("plugin:x|z", "main", "main", CallOrigin::local()));
}

} // namespace
} // namespace tavrel
