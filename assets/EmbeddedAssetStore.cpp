/*
 * Serves page files from a key-sorted table of brotli streams. A key is found by binary search and
 * its stream is decompressed into a fresh buffer on each look-up. Listing hands out the stored
 * compressed bytes without decoding them. Script hashes come from the table and are the same for
 * every page.
 */
#include "assets/EmbeddedAssetStore.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tavrel {

std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream)
{
    // The destroy function is the deleter, so the decoder is freed on every return path, including
    // the early failures.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    // Creating the decoder can fail, for example when allocation fails; that counts as a failed
    // decompression.
    if (!decoder)
        return std::nullopt;

    // Text compresses well, so the output outgrows the stored length; the buffer doubles as needed.
    std::vector<std::uint8_t> output(std::max<std::size_t>(stream.size(), 64));
    std::size_t availableIn = stream.size();
    const std::uint8_t* nextIn = stream.data();
    std::size_t written = 0;
    while (true) {
        // The free space and output pointer are rebuilt from `written` on each pass because a
        // resize may move the buffer and leave the old pointers dangling.
        std::size_t availableOut = output.size() - written;
        std::uint8_t* nextOut = output.data() + written;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        // The decoder advanced `nextOut` past what it wrote, so its distance from the buffer start
        // is the total written so far.
        written = static_cast<std::size_t>(nextOut - output.data());
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            output.resize(written);
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            // The bytes already written stay in place; the next pass continues after them.
            output.resize(output.size() * 2);
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // the stream ends before its last meta-block
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetStore::lookUp(std::string_view key) const
{
    // Binary search, so the table must stay sorted by key in plain string order.
    auto found = std::lower_bound(m_table.assets.begin(), m_table.assets.end(), key,
                                  [](const StoredAsset& asset, std::string_view k) { return asset.key < k; });
    // `lower_bound` returns the first key not below the one sought, so an exact match still has to
    // be confirmed.
    if (found == m_table.assets.end() || found->key != key)
        return std::nullopt;
    return decompressBrotli(found->compressed);
}

std::vector<AssetStore::Entry> EmbeddedAssetStore::list() const
{
    std::vector<Entry> entries;
    for (const auto& asset : m_table.assets)
        entries.push_back({asset.key, asset.compressed});
    return entries;
}

std::vector<std::string> EmbeddedAssetStore::contentSecurityHashes(std::string_view) const
{
    // No page of this build has inline scripts or styles, so every page gets just the global list.
    return {m_table.scriptHashes.begin(), m_table.scriptHashes.end()};
}

} // namespace tavrel
