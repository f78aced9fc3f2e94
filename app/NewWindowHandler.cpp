#include "app/NewWindowHandler.h"

#include "services/OpenerService.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>

namespace tavrel {
namespace {

std::string schemeOf(std::string_view url)
{
    auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool isOneOf(const std::string& scheme, std::initializer_list<std::string_view> schemes)
{
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// Hands the address to the desktop's default program on the task pool: asking the desktop can be a round
// trip to another process, which the main thread does not wait for. Whether it could be opened or not,
// nothing is reported.
void handOver(const AppHandle& app, std::string_view url)
{
    std::string address = schemeOf(url) == "mailto" ? withoutAttachments(url) : std::string(url);
    (void)app.spawn([address] { (void)openAddress(address); });
}

// A parameter's name as a mail program reads it: percent-escapes decoded, case ignored.
bool isAttachmentParameter(std::string_view parameter)
{
    std::string_view encoded = parameter.substr(0, parameter.find('='));
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
            name += static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "attach" || name == "attachment";
}

} // namespace

std::string withoutAttachments(std::string_view mailto)
{
    auto question = mailto.find('?');
    if (question == std::string_view::npos)
        return std::string(mailto);
    std::string kept(mailto.substr(0, question));
    char separator = '?';
    std::string_view query = mailto.substr(question + 1);
    while (true) {
        auto ampersand = query.find('&');
        std::string_view parameter = query.substr(0, ampersand);
        if (!parameter.empty() && !isAttachmentParameter(parameter)) {
            kept += separator;
            kept += parameter;
            separator = '&';
        }
        if (ampersand == std::string_view::npos)
            break;
        query.remove_prefix(ampersand + 1);
    }
    return kept;
}

NewWindowHandler makeNewWindowHandler(AppHandle app)
{
    // Only web, mail and telephone addresses are handed to the system; a local file or another program's
    // scheme never is.
    return [app](std::string_view url) {
        if (isOneOf(schemeOf(url), {"http", "https", "mailto", "tel"}))
            handOver(app, url);
    };
}

OutsideNavigationHandler makeOutsideNavigationHandler(AppHandle app)
{
    return [app](std::string_view url) {
        if (isOneOf(schemeOf(url), {"mailto", "tel"}))
            handOver(app, url);
    };
}

} // namespace tavrel
