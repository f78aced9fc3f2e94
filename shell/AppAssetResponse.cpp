/*
 * Serves the program's own pages. A request URL is reduced to a stored key and looked up with
 * fallbacks that end at the index page, and the result is answered with a body and headers. The
 * content type comes from the file's leading bytes when they match a known signature, and from the
 * extension otherwise. Pages are repaired to valid UTF-8 before they are sent.
 */
#include "shell/AppAssetResponse.h"

#include "base/Utf8.h"
#include "shell/AppUrl.h"

#include <array>
#include <optional>

namespace tavrel {
namespace {

struct Signature {
    std::string_view bytes;
    std::size_t offset;
    std::string_view type;
};

// Well-known file signatures: a stored file of one of these kinds is typed by its content, whatever its name.
constexpr std::array<Signature, 12> signatures{{
    {"\x89PNG\r\n\x1A\n", 0, "image/png"},
    {"\xFF\xD8\xFF", 0, "image/jpeg"},
    {"GIF87a", 0, "image/gif"},
    {"GIF89a", 0, "image/gif"},
    {"WEBP", 8, "image/webp"},
    {std::string_view("\0\0\1\0", 4), 0, "image/x-icon"},
    {"%PDF-", 0, "application/pdf"},
    {"wOFF", 0, "font/woff"},
    {"wOF2", 0, "font/woff2"},
    {std::string_view("\0asm", 4), 0, "application/wasm"},
    {"\x1F\x8B", 0, "application/gzip"},
    {"PK\x03\x04", 0, "application/zip"},
}};

std::optional<std::string_view> sniff(const std::vector<std::uint8_t>& body)
{
    std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    // The first matching signature in table order wins; a body shorter than a signature's offset
    // plus its length cannot match it.
    for (const auto& signature : signatures) {
        if (bytes.size() >= signature.offset + signature.bytes.size()
            && bytes.substr(signature.offset, signature.bytes.size()) == signature.bytes)
            return signature.type;
    }
    return std::nullopt;
}

std::string_view typeByExtension(std::string_view path)
{
    struct Known {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Known known[] = {
        {"css", "text/css"},         {"csv", "text/csv"},           {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
        {"json", "application/json"}, {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"}, {"rtf", "application/rtf"}, {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    // The extension is everything after the last dot and must match exactly, so "a.CSS" or
    // "v1.2/page" falls through to text/html.
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = path.substr(dot + 1);
        for (const auto& entry : known) {
            if (entry.extension == extension)
                return entry.type;
        }
    }
    // A path without a known extension is a page.
    return "text/html";
}

// Steps of resolution: the path of the request, and the key a path stands for.
std::string requestPath(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    if (url.starts_with(appOrigin) && url.size() > appOrigin.size())
        path = url.substr(appOrigin.size());
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = repairUtf8(percentDecode(path));
    if (decoded.empty())
        return "index.html";
    return decoded.front() == '/' ? decoded.substr(1) : decoded;
}

std::string keyOf(std::string_view path)
{
    // Store keys always begin with a slash, so "docs" and "/docs" give the same key.
    return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

} // namespace

std::string_view AppAssetResponse::header(std::string_view name) const
{
    // Returns the first header with exactly this name, compared case-sensitively, or an empty view
    // when there is none.
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

AppAssetResponse respondToAppRequest(const AssetStore& assets, std::string_view url)
{
    std::string path = requestPath(url);
    std::string key = keyOf(path);
    auto body = assets.lookUp(key);
    // For "docs" the lookups run /docs, /docs.html, /docs/index.html and then /index.html,
    // stopping at the first hit; `key` ends as the key that was found.
    for (std::string fallback : {path + ".html", path + "/index.html", std::string("index.html")}) {
        if (body)
            break;
        key = keyOf(fallback);
        body = assets.lookUp(key);
    }

    AppAssetResponse response;
    // Every response, the failure included, carries the origin header.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(appOrigin));
    if (!body) {
        std::string text = "asset not found: " + path;
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body.assign(text.begin(), text.end());
        return response;
    }

    // A served page is always valid UTF-8.
    if (key.ends_with(".html")) {
        std::string text = repairUtf8(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
        body->assign(text.begin(), text.end());
    }
    // SVG is text and is typed by its extension only; for other files, a matching signature
    // overrides the extension.
    std::optional<std::string_view> sniffed = path.ends_with(".svg") ? std::nullopt : sniff(*body);
    response.headers.emplace_back("Content-Type", std::string(sniffed ? *sniffed : typeByExtension(path)));
    response.body = std::move(*body);
    return response;
}

} // namespace tavrel
