#include "app/NewWindowHandler.h"

#include "services/OpenerService.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavrel {
namespace {

// Only web, mail and telephone addresses are handed to the system; a local file or another program's scheme
// never is.
bool opensOutside(std::string_view url)
{
    static constexpr std::array<std::string_view, 4> schemes = {"http", "https", "mailto", "tel"};
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

} // namespace

NewWindowHandler makeNewWindowHandler(AppHandle app)
{
    return [app](std::string_view url) {
        // Whether the system could open it or not, nothing is reported; the request is refused either way.
        if (opensOutside(url))
            (void)openAddress(std::string(url));
    };
}

} // namespace tavrel
