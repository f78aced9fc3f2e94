/*
 * Holds the table of commands the program's own pages may call, window-label patterns, and the
 * lookup that decides each bridge call. program() turns every service and command pair into the
 * key "plugin:<service>|<command>" with one grant whose window patterns hold only "main", and
 * leaves the deny table empty. resolve() checks the deny table first, then the allow table, and
 * returns the allowed grants whose origin fits and whose webview or window pattern matches the
 * label. A refusal of any kind comes back as an empty optional. Patterns are checked once by
 * compile() and matched with fnmatch.
 */
#include "app/AccessPolicy.h"

#include <fnmatch.h>

namespace tavrel {
namespace {

// The commands the program's own pages may call, by service. Everything else is refused.
struct ServiceGrants {
    // The service part of the command key, such as "dialog".
    const char* service;
    // Exact command names; the key compares whole strings, with no wildcard.
    std::vector<const char*> commands;
};

// Built once, on the first call, and shared by every later call.
const std::vector<ServiceGrants>& grantedCommands()
{
    static const std::vector<ServiceGrants> table = {
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                 "supports_multiple_windows", "version"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                    "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                    "title"}},
    };
    return table;
}

// True when any pattern matches; an empty pattern list never matches.
bool labelMatches(const std::vector<LabelPattern>& patterns, std::string_view label)
{
    for (const auto& pattern : patterns) {
        if (pattern.matches(label))
            return true;
    }
    return false;
}

} // namespace

Result<LabelPattern> LabelPattern::compile(std::string pattern)
{
    // fnmatch takes any text; an unclosed character class is the one way a pattern can be malformed.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A backslash escapes the next character, so "a\\[" holds a literal bracket and needs no
        // closing one.
        if (pattern[i] == '\\') {
            ++i;
        } else if (pattern[i] == '[') {
            // The search starts two past '[', so a ']' right after '[' counts as a member of the
            // class. For "win[", i is 3 and nothing is found from 5, so the pattern fails.
            std::size_t close = pattern.find(']', i + 2);
            if (close == std::string::npos)
                return failure("invalid window label pattern \"" + pattern + "\": unclosed character class");
            i = close;
        }
    }
    return LabelPattern(std::move(pattern));
}

bool LabelPattern::matches(std::string_view label) const
{
    // The label is copied so that fnmatch gets a null-terminated string. With flags 0, '*' and '?'
    // also match '/' and a leading '.'; only a return of 0 counts as a match.
    return fnmatch(m_pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

bool CommandGrant::servesOrigin(const CallOrigin& origin) const
{
    // A local call is served only by a local grant; a remote call needs a non-local grant whose
    // pattern equals the call's address exactly.
    if (origin.isLocal())
        return local;
    // Remote URL patterns are not used by this program: a remote grant would need one to serve any page.
    return !local && remoteUrlPattern && *remoteUrlPattern == *origin.remoteUrl();
}

// For example, {"dialog", {"open"}} becomes the key "plugin:dialog|open".
Result<AccessPolicy> AccessPolicy::program()
{
    LabelPattern mainWindow = TRY(LabelPattern::compile("main"));
    GrantTable allowed;
    for (const auto& [service, commands] : grantedCommands()) {
        for (const char* command : commands) {
            CommandGrant grant;
            // Only window patterns are set; the webview patterns stay as the default, so the label
            // "main" is what admits a call.
            grant.windowPatterns = {mainWindow};
            allowed[std::string("plugin:") + service + "|" + command] = {grant};
        }
    }
    return AccessPolicy(std::move(allowed), {});
}

std::optional<std::vector<CommandGrant>> AccessPolicy::resolve(std::string_view command, std::string_view windowLabel,
                                                               std::string_view webviewLabel,
                                                               const CallOrigin& origin) const
{
    // Denials are checked first, so a denial wins over any grant. A denying grant needs only to
    // serve the origin; labels are not checked here.
    if (auto denied = m_denied.find(command); denied != m_denied.end()) {
        for (const auto& grant : denied->second) {
            if (grant.servesOrigin(origin))
                return std::nullopt;
        }
    }
    auto allowed = m_allowed.find(command);
    // An unknown command and a command with no fitting grant both give nullopt, so the caller
    // cannot tell them apart.
    if (allowed == m_allowed.end())
        return std::nullopt;
    std::vector<CommandGrant> matching;
    for (const auto& grant : allowed->second) {
        if (!grant.servesOrigin(origin))
            continue;
        // Either label is enough: the webview patterns are tried first, then the window patterns.
        if (labelMatches(grant.webviewPatterns, webviewLabel) || labelMatches(grant.windowPatterns, windowLabel))
            matching.push_back(grant);
    }
    if (matching.empty())
        return std::nullopt;
    return matching;
}

} // namespace tavrel
