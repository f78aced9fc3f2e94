/*
 * Decides which bridge calls a page may make from grants per command, filtered by where the call
 * came from and by glob patterns over window and web-view labels, with denials checked first.
 */
#include "shell/AccessPolicy.h"

#include <fnmatch.h>

namespace tavrel {
namespace {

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
        // An escaped character is skipped, so "\[" is a literal bracket and needs no closing one.
        if (pattern[i] == '\\') {
            ++i;
        } else if (pattern[i] == '[') {
            // The search starts two past the bracket because a ']' right after '[' belongs to the
            // class: "[]a]" is one class, while "[]" alone is unclosed.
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
    // With flags 0, '*' and '?' also match '/' and a leading '.'.
    return fnmatch(m_pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

bool CommandGrant::servesOrigin(const CallOrigin& origin) const
{
    // Local calls need a local grant; remote calls need a non-local grant whose pattern equals the
    // URL exactly, compared as plain text.
    if (origin.isLocal())
        return local;
    // Remote URL patterns are not used by this program: a remote grant would need one to serve any page.
    return !local && remoteUrlPattern && *remoteUrlPattern == *origin.remoteUrl();
}

std::optional<std::vector<CommandGrant>> AccessPolicy::resolve(std::string_view command, std::string_view windowLabel,
                                                               std::string_view webviewLabel,
                                                               const CallOrigin& origin) const
{
    // Any deny grant that serves the origin refuses the command, whatever the labels are.
    if (auto denied = m_denied.find(command); denied != m_denied.end()) {
        for (const auto& grant : denied->second) {
            if (grant.servesOrigin(origin))
                return std::nullopt;
        }
    }
    auto allowed = m_allowed.find(command);
    if (allowed == m_allowed.end())
        return std::nullopt;
    std::vector<CommandGrant> matching;
    for (const auto& grant : allowed->second) {
        if (!grant.servesOrigin(origin))
            continue;
        // Either label matching is enough, and a grant with no patterns for either label matches
        // no call.
        if (labelMatches(grant.webviewPatterns, webviewLabel) || labelMatches(grant.windowPatterns, windowLabel))
            matching.push_back(grant);
    }
    if (matching.empty())
        return std::nullopt;
    return matching;
}

} // namespace tavrel
