#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tavrel {

// An absolute URL, checked and normalised by the URL parser of the HTTP library.
class Url {
public:
    static Result<Url> parse(std::string_view text);

    // The normalised text of the whole URL.
    const std::string& text() const { return m_text; }
    // The scheme in lower case ("https").
    const std::string& scheme() const { return m_scheme; }
    // The host as written in the URL, in lower case; IPv6 addresses keep their brackets.
    const std::string& host() const { return m_host; }

private:
    Url(std::string text, std::string scheme, std::string host)
        : m_text(std::move(text)), m_scheme(std::move(scheme)), m_host(std::move(host))
    {
    }

    std::string m_text;
    std::string m_scheme;
    std::string m_host;
};

} // namespace tavrel
