#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The program's own pages are served over a URL scheme of the shell's, with the loopback host name as
// host, which makes the origin a secure context.
inline constexpr std::string_view appScheme = "tavrel";
inline constexpr std::string_view appOrigin = "tavrel://localhost";

// The address of one of the program's own pages. "index.html" is the page of the bare origin, so it is
// dropped from the address.
inline std::string appPageUrl(std::string_view page)
{
    if (page == "index.html" || page.empty())
        return std::string(appOrigin);
    return std::string(appOrigin) + "/" + std::string(page.substr(page.front() == '/' ? 1 : 0));
}

} // namespace tavrel
