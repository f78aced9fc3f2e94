/*
 * Fetches HTTP and HTTPS resources with libcurl and hands them to the caller either whole or as a
 * stream. stream does the work: it picks a proxy through proxyFor, sets up one libcurl handle from
 * the client's options, and runs the transfer with a Transfer record shared with the C callbacks.
 * Those callbacks collect header lines, count and forward body chunks, and record why a transfer
 * was cut short. Once the transfer ends, that record decides between a Transport error and the
 * final response head. get collects the body through stream; because the constructor is private,
 * every client comes from create, which initialises libcurl once per process.
 */
#include "update/HttpClient.h"

#include "update/SystemProxy.h"
#include "update/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace tavrel {
namespace {

tl::unexpected<UpdaterError> transportError(std::string text)
{
    return updaterFailure(UpdaterError::Kind::Transport, std::move(text));
}

std::optional<std::string> environment(const char* upper, const char* lower)
{
    for (const char* name : {upper, lower}) {
        if (const char* value = std::getenv(name); value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

std::string lowerCase(std::string text)
{
    // Each char is cast to unsigned char first, because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// NO_PROXY: a comma-separated list of host names, domains (with or without a leading dot) and addresses
// that are reached directly; "*" means every host. A port in an entry is ignored.
bool bypassesProxy(const std::string& host, const std::string& noProxy)
{
    // Setting start to size()+1 after the last entry ends the loop; the <= condition still lets an
    // empty trailing entry (after a final comma) be read and skipped.
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        std::size_t comma = noProxy.find(',', start);
        std::string entry = noProxy.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? noProxy.size() + 1 : comma + 1;
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        entry = lowerCase(entry);
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        // A port is cut only when the entry has exactly one colon, so a bare IPv6 address keeps
        // all of its colons. A bracketed address is cut after ']'. For example, "Example.com:8080"
        // becomes "example.com" and "[::1]:80" becomes "[::1]".
        if (entry.front() != '[') {
            if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon)
                entry.erase(colon);
        } else if (auto bracket = entry.find(']'); bracket != std::string::npos) {
            entry.erase(bracket + 1);
        }
        if (entry.front() == '.')
            entry.erase(0, 1);
        // The entry must match the whole host or a suffix starting at a dot: "example.com" matches
        // "api.example.com" but not "badexample.com".
        if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry)))
            return true;
    }
    return false;
}

// State shared between stream and the C callbacks, passed to them as the HEADERDATA and WRITEDATA
// pointer. It lives on stream's stack for the one curl_easy_perform call. The handler pointers
// refer to the caller's std::function objects, and an empty function is skipped.
struct Transfer {
    const HttpClient::HeadHandler* onHead = nullptr;
    const HttpClient::ChunkHandler* onChunk = nullptr;
    CURL* curl = nullptr;
    std::uint64_t maximumBodyBytes = 0;
    HttpResponseHead head;
    std::uint64_t bodyBytes = 0;
    bool headSent = false;
    bool stoppedByReceiver = false;
    // Why a callback ended the transfer, when it was not the receiver's choice.
    std::string failure;

    // Runs from the first body chunk and again after the transfer; headSent makes the head handler
    // run at most once. A Content-Length of -1 means unknown, so contentLength stays empty.
    void sendHead()
    {
        if (headSent)
            return;
        headSent = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0)
            head.contentLength = static_cast<std::uint64_t>(length);
        if (head.reason.empty())
            head.reason = standardReasonPhrase(head.status);
        if (*onHead)
            (*onHead)(head);
    }
};

// Keeps the reason phrase of the latest status line (each redirect brings a new one) and its headers.
std::size_t keepHeaderLine(Transfer& transfer, char* data, std::size_t length)
{
    // A status line such as "HTTP/1.1 404 Not Found\r\n" gives the reason "Not Found". "HTTP/2
    // 200\r\n" has no second space, so the reason stays empty and sendHead fills it in later.
    // Clearing the headers on each status line keeps only the last answer's. The blank line that
    // ends the head has no colon and is ignored.
    std::string line(data, length);
    if (line.starts_with("HTTP/")) {
        auto firstSpace = line.find(' ');
        auto secondSpace = firstSpace == std::string::npos ? std::string::npos : line.find(' ', firstSpace + 1);
        std::string reason = secondSpace == std::string::npos ? std::string() : line.substr(secondSpace + 1);
        reason.erase(reason.find_last_not_of("\r\n ") + 1);
        transfer.head.reason = reason;
        transfer.head.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        transfer.head.headers.push_back({line.substr(0, colon), value});
    }
    // libcurl treats any return value other than the length it passed as an error that aborts the
    // transfer.
    return length;
}

// libcurl calls the callbacks below from C: nothing may be thrown through it, so a failure (in practice, no
// memory left) ends the transfer with an error that says so.
template<typename Callback>
std::size_t withoutThrowing(Transfer& transfer, std::size_t failed, Callback&& callback)
{
    // The caller picks the value that makes libcurl abort: 0 for the header callback and
    // CURL_WRITEFUNC_ERROR for the body callback.
    try {
        return callback();
    } catch (const std::bad_alloc&) {
        transfer.failure = "not enough memory for the answer";
    } catch (const std::exception& error) {
        transfer.failure = error.what();
    } catch (...) {
        transfer.failure = "the answer could not be received";
    }
    return failed;
}

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    return withoutThrowing(*transfer, 0, [&] { return keepHeaderLine(*transfer, data, size * count); });
}

std::string tooLargeText(std::uint64_t limit)
{
    return "the answer is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::size_t takeBody(Transfer& transfer, char* data, std::size_t length)
{
    // The head goes out before the first chunk, so the receiver sees the status before any body
    // bytes.
    transfer.sendHead();
    // Counted as received, after decoding, so that a small compressed answer cannot grow without bound.
    transfer.bodyBytes += length;
    // With the default limit of 4194304 bytes, the chunk that brings the total to 4194305 ends the
    // transfer with the too-large text.
    if (transfer.bodyBytes > transfer.maximumBodyBytes) {
        transfer.failure = tooLargeText(transfer.maximumBodyBytes);
        return CURL_WRITEFUNC_ERROR;
    }
    std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
    if (*transfer.onChunk && !(*transfer.onChunk)(chunk)) {
        // The flag lets stream treat the resulting CURLE_WRITE_ERROR as a normal end rather than a
        // failure.
        transfer.stoppedByReceiver = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    return withoutThrowing(*transfer, CURL_WRITEFUNC_ERROR, [&] { return takeBody(*transfer, data, size * count); });
}

} // namespace

UpdateResult<HttpClient> HttpClient::create(HttpClientOptions options)
{
    static std::once_flag initialised;
    // call_once makes the global initialisation and the SIGPIPE setting happen once, even when
    // several threads create clients at the same time.
    std::call_once(initialised, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A peer that closes a TLS connection early must end that transfer with an error, not the process.
        std::signal(SIGPIPE, SIG_IGN);
    });
    // A configured proxy is parsed only to reject a malformed one at creation instead of at every
    // request; the parsed value is discarded.
    if (options.proxy) {
        auto proxy = Url::parse(*options.proxy);
        if (!proxy)
            return transportError("invalid proxy: " + proxy.error().text());
    }
    return HttpClient(std::move(options));
}

std::optional<std::string> HttpClient::proxyFor(const std::string& url) const
{
    // A configured proxy applies even to hosts listed in NO_PROXY. After that the order is
    // NO_PROXY, the variable for the URL's scheme, ALL_PROXY, and finally the system settings. An
    // unparseable URL gets a direct connection.
    if (m_options.proxy)
        return m_options.proxy;
    auto parsed = Url::parse(url);
    if (!parsed)
        return std::nullopt;
    if (auto noProxy = environment("NO_PROXY", "no_proxy"); noProxy && bypassesProxy(parsed->host(), *noProxy))
        return std::nullopt;
    auto fromEnvironment = parsed->scheme() == "https" ? environment("HTTPS_PROXY", "https_proxy")
                                                       : environment("HTTP_PROXY", "http_proxy");
    if (!fromEnvironment)
        fromEnvironment = environment("ALL_PROXY", "all_proxy");
    if (fromEnvironment)
        return fromEnvironment;
    return systemProxyFor(parsed->text());
}

UpdateResult<HttpResponseHead> HttpClient::stream(const std::string& url, const std::vector<HttpHeader>& headers,
                                                  const HeadHandler& onHead, const ChunkHandler& onChunk) const
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return transportError("cannot create an HTTP request");
    CURL* handle = curl.get();

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr, curl_slist_free_all);
    for (const auto& header : headers) {
        std::string line = header.name + ": " + header.value;
        // Each header becomes a "Name: value" line in libcurl's list, which the unique_ptr frees
        // after the transfer.
        headerList.reset(curl_slist_append(headerList.release(), line.c_str()));
    }

    Transfer transfer;
    transfer.onHead = &onHead;
    transfer.onChunk = &onChunk;
    transfer.curl = handle;
    transfer.maximumBodyBytes = m_options.maximumBodyBytes;
    // Zero-filled so that errorText[0] shows whether libcurl wrote a message.
    char errorText[CURL_ERROR_SIZE] = {};
    // An empty string is libcurl's way of saying no proxy, so a direct connection also overrides
    // libcurl's proxy defaults.
    std::string proxy = proxyFor(url).value_or("");

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, m_options.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maximumRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may not step down from https to plain http unless the caller allows insecure transport.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, m_options.allowInsecureRedirects ? "http,https" : "https");
    if (m_options.decodeContent) {
        // An empty string offers every encoding libcurl supports and decodes the answer. Without
        // decoding, content decoding is off, but chunked transfer decoding stays on so the body's
        // own bytes arrive unchanged.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(handle, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maximumBodyBytes));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeout.count()));
    // With the defaults, a transfer averaging under 512 bytes per second for 60 seconds is aborted
    // as a timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_options.stallBytesPerSecond));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_options.stallTime.count()));
    // Timeouts then do not rely on signals, which libcurl needs when handles run on threads other
    // than the main one.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The proxy is always decided here, so the library's own reading of the environment never applies.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, m_options.acceptInvalidCerts ? 0L : 1L);
    // Level 2 requires the certificate to match the host name; 0 turns that check off.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, m_options.acceptInvalidHostnames ? 0L : 2L);
    // CURL_BLOB_NOCOPY makes libcurl use the options' string in place, which stays alive because
    // this client outlives the perform call below.
    curl_blob authorities{const_cast<char*>(m_options.certificateAuthorities.data()),
                          m_options.certificateAuthorities.size(), CURL_BLOB_NOCOPY};
    if (!m_options.certificateAuthorities.empty()) {
        // The given authorities replace the system's: libcurl would otherwise still consult its built-in
        // folder of certificates beside them.
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &authorities);
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // Without an overall timeout, only the connect timeout and the stall check limit how long a
    // request takes.
    if (m_options.timeout)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.timeout->count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    // Blocks until the transfer ends; the header and body callbacks run on this thread.
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK && !(transfer.stoppedByReceiver && code == CURLE_WRITE_ERROR)) {
        // The detail is chosen in order: a callback's own failure text, a Content-Length over the
        // limit, a timeout with no overall timeout set (which can only be the stall check), and
        // then libcurl's message.
        std::string detail = !transfer.failure.empty() ? transfer.failure
                           : code == CURLE_FILESIZE_EXCEEDED
                               ? tooLargeText(m_options.maximumBodyBytes)
                           : code == CURLE_OPERATION_TIMEDOUT && !m_options.timeout
                               ? std::string("the server stopped sending (") + (errorText[0] ? errorText : "timed out") + ")"
                           : errorText[0] ? errorText : curl_easy_strerror(code);
        return transportError("error sending request for url (" + url + "): " + detail);
    }
    // Sends the head for answers that had no body chunk, such as 204 or 304.
    transfer.sendHead();
    return transfer.head;
}

UpdateResult<HttpResponse> HttpClient::get(const std::string& url, const std::vector<HttpHeader>& headers) const
{
    HttpResponse response;
    // The null head handler becomes an empty std::function, which sendHead skips. The body grows
    // up to maximumBodyBytes.
    auto head = TRY(stream(url, headers, nullptr, [&](std::span<const std::uint8_t> chunk) {
        response.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    }));
    response.head = std::move(head);
    return response;
}

namespace {

bool sameHeaderName(std::string_view a, std::string_view b)
{
    // Comparing sizes first avoids the character loop for names of different length; the
    // comparison ignores ASCII case only.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const
{
    // With repeated headers, such as two Set-Cookie lines, only the first value is returned.
    for (const auto& [key, value] : headers) {
        if (sameHeaderName(key, name))
            return value;
    }
    return std::nullopt;
}

bool hasHeader(const std::vector<HttpHeader>& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& header) { return sameHeaderName(header.name, name); });
}

std::string standardReasonPhrase(long status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // An unlisted status gives an empty reason, which stays empty in the response head.
    default: return "";
    }
}

} // namespace tavrel
