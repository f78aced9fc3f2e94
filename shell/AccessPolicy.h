#pragma once

#include "base/Result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Who sent a bridge call: one of the program's own pages, or a page from elsewhere with its full URL.
class CallOrigin {
public:
    static CallOrigin local() { return CallOrigin(std::nullopt); }
    static CallOrigin remote(std::string url) { return CallOrigin(std::move(url)); }

    bool isLocal() const { return !m_remoteUrl; }
    const std::optional<std::string>& remoteUrl() const { return m_remoteUrl; }

private:
    explicit CallOrigin(std::optional<std::string> remoteUrl) : m_remoteUrl(std::move(remoteUrl)) {}
    std::optional<std::string> m_remoteUrl;
};

// A glob pattern over window and web-view labels: "*" any run, "?" one character, "[...]" a class.
class LabelPattern {
public:
    static Result<LabelPattern> compile(std::string pattern);
    bool matches(std::string_view label) const;
    const std::string& text() const { return m_pattern; }

private:
    explicit LabelPattern(std::string pattern) : m_pattern(std::move(pattern)) {}
    std::string m_pattern;
};

// One grant of one command.
struct CommandGrant {
    // Local pages, or remote pages whose URL matches the pattern.
    std::optional<std::string> remoteUrlPattern;
    bool local = true;
    std::vector<LabelPattern> windowPatterns;
    std::vector<LabelPattern> webviewPatterns;
    std::optional<std::uint64_t> scopeId;

    bool servesOrigin(const CallOrigin& origin) const;
};

// What pages may call over the bridge, fixed when the program is built. Deny by default: a command that no
// grant names is refused.
class AccessPolicy {
public:
    using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

    AccessPolicy() = default;
    AccessPolicy(GrantTable allowed, GrantTable denied) : m_allowed(std::move(allowed)), m_denied(std::move(denied)) {}

    // The grants that admit the call, or nothing when it is refused.
    std::optional<std::vector<CommandGrant>> resolve(std::string_view command, std::string_view windowLabel,
                                                     std::string_view webviewLabel, const CallOrigin& origin) const;

    const GrantTable& allowed() const { return m_allowed; }
    const GrantTable& denied() const { return m_denied; }

private:
    GrantTable m_allowed;
    GrantTable m_denied;
};

} // namespace tavrel
