#pragma once

#include "update/UpdaterError.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrel {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpClientOptions {
    std::string userAgent;
    bool acceptInvalidCerts = false;
    bool acceptInvalidHostnames = false;
    // For the whole request, from connecting to the last byte of the body.
    std::optional<std::chrono::milliseconds> timeout;
    // Every request goes through this proxy. Without one, the proxy variables of the environment apply, and
    // then the desktop's proxy settings.
    std::optional<std::string> proxy;
    // PEM certificates of the authorities to trust instead of the system's store: a build for its own
    // update server, and tests for their own authority.
    std::string certificateAuthorities;
    // Redirects may lead to plain http only when this is set; otherwise only to https.
    bool allowInsecureRedirects = false;
    // The body's bytes as the caller receives them (after content decoding) may not exceed this; an answer
    // that announces more in its Content-Length is refused before its body.
    std::uint64_t maximumBodyBytes = 4 * 1024 * 1024;
    // Whether to ask for and undo compression (Content-Encoding). A signed file must arrive exactly as it was
    // stored, so its download leaves it off.
    bool decodeContent = true;
    // A connection that takes longer than this to open fails. A transfer that moves fewer than
    // stallBytesPerSecond on average over stallTime has stalled and fails; a slow but live one goes on.
    std::chrono::milliseconds connectTimeout{30000};
    std::uint32_t stallBytesPerSecond = 512;
    std::chrono::seconds stallTime{60};
};

struct HttpResponseHead {
    long status = 0;
    std::string reason; // "Not Found"
    std::optional<std::uint64_t> contentLength;
    // The headers of the final answer (after redirects), as sent.
    std::vector<HttpHeader> headers;

    // The value of the first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    HttpResponseHead head;
    std::string body;
};

// An HTTP client with TLS checked against the system's trust store, following at most 10 redirects in a
// row. Every failure to get an answer is a Transport error.
class HttpClient {
public:
    static constexpr long maximumRedirects = 10;

    static UpdateResult<HttpClient> create(HttpClientOptions options);

    UpdateResult<HttpResponse> get(const std::string& url, const std::vector<HttpHeader>& headers) const;

    // Sends GET and hands over the answer as it arrives: first its head, then the body in chunks. A chunk
    // handler that returns false ends the transfer.
    using HeadHandler = std::function<void(const HttpResponseHead&)>;
    using ChunkHandler = std::function<bool(std::span<const std::uint8_t>)>;
    UpdateResult<HttpResponseHead> stream(const std::string& url, const std::vector<HttpHeader>& headers,
                                          const HeadHandler& onHead, const ChunkHandler& onChunk) const;

    // The proxy a request to the URL goes through, or nothing for a direct connection.
    std::optional<std::string> proxyFor(const std::string& url) const;

private:
    explicit HttpClient(HttpClientOptions options) : m_options(std::move(options)) {}

    HttpClientOptions m_options;
};

// Whether the list has a header of that name; names compare without regard to case.
bool hasHeader(const std::vector<HttpHeader>& headers, std::string_view name);

// The reason phrase of a status code, for answers that carry none (HTTP/2).
std::string standardReasonPhrase(long status);

} // namespace tavrel
