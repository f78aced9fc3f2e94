/*
 * Parses text into a Url with libcurl's URL handle: the whole text is set as one URL, then the
 * scheme, host and full normalised URL are read back from the handle. Every return releases the
 * handle through the unique_ptr.
 */
#include "update/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tavrel {

Result<Url> Url::parse(std::string_view text)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url)
        return failure("out of memory");
    std::string input(text);
    // Any scheme is accepted here; which ones may be used is the caller's decision.
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME); code != CURLUE_OK)
        return failure(std::string("invalid URL \"") + input + "\": " + curl_url_strerror(code));

    // Yields an empty string when a part is absent or cannot be read, and frees libcurl's copy
    // after taking its own.
    auto part = [&](CURLUPart which) -> std::string {
        char* value = nullptr;
        if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || !value)
            return {};
        std::string copy = value;
        curl_free(value);
        return copy;
    };
    std::string scheme = part(CURLUPART_SCHEME);
    std::string host = part(CURLUPART_HOST);
    if (host.empty() && scheme != "file")
        return failure("invalid URL \"" + input + "\": no host");
    // Converting each byte to unsigned char keeps tolower defined for bytes above 127.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return Url(part(CURLUPART_URL), scheme, host);
}

} // namespace tavrel
