/*
 * Downloads a release archive with the update's transport settings, reports progress while its
 * bytes arrive, and returns it only after its signature checks out for the announced version.
 */
#include "update/UpdateDownload.h"

#include "update/SignatureVerifier.h"

#include <charconv>

namespace tavrel {

std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    // Example: "+123" gives 123. A character outside printable ASCII and tab, any sign but one
    // leading '+', spaces or tabs around the digits, or a number beyond 64 bits gives nothing.
    for (char c : value) {
        if (!(c == '\t' || (c >= 0x20 && c < 0x7F)))
            return std::nullopt;
    }
    if (value.starts_with('+'))
        value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t total = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), total);
    if (error != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return total;
}

UpdateResult<void> verifyUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> archive)
{
    // The signature is checked against the announced version, and whether that version must appear
    // signed follows the setting carried over from the checker.
    return verifyUpdateSignature({update.pubkey, update.signature, update.version, update.requireSignedVersion}, archive);
}

UpdateResult<std::vector<std::uint8_t>> downloadUpdate(const AvailableUpdate& update, const DownloadChunkHandler& onChunk,
                                                       const DownloadFinishedHandler& onFinished)
{
    std::vector<HttpHeader> headers = update.transport.headers;
    if (!hasHeader(headers, "Accept"))
        headers.push_back({"Accept", "application/octet-stream"});

    auto client = TRY(HttpClient::create(update.transport.archiveClientOptions()));
    std::vector<std::uint8_t> archive;
    std::optional<std::uint64_t> total;
    bool refused = false;
    auto head = TRY(client.stream(
        update.downloadUrl, headers,
        [&](const HttpResponseHead& answer) {
            refused = answer.status < 200 || answer.status > 299;
            // A missing or malformed length leaves the total empty, and the progress handler
            // receives it that way.
            if (auto length = answer.header("Content-Length"))
                total = parseContentLength(*length);
        },
        [&](std::span<const std::uint8_t> chunk) {
            // A refused answer's body is never stored or reported as progress.
            if (refused)
                return false;
            if (onChunk)
                onChunk(chunk.size(), total);
            archive.insert(archive.end(), chunk.begin(), chunk.end());
            return true;
        }));
    if (head.status < 200 || head.status > 299) {
        // The status's standard reason phrase, whatever words the server chose.
        std::string reason = standardReasonPhrase(head.status);
        if (reason.empty())
            reason = head.reason;
        std::string status = std::to_string(head.status) + (reason.empty() ? "" : " " + reason);
        return updaterFailure(UpdaterError::Kind::DownloadRefused, "`Download request failed with status: " + status + "`");
    }
    // onFinished runs before the signature check, so it also fires for an archive that is then
    // rejected.
    if (onFinished)
        onFinished();
    TRY(verifyUpdate(update, archive));
    return archive;
}

} // namespace tavrel
