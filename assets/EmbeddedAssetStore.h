#pragma once

#include "assets/AssetStore.h"

namespace tavrel {

// One page file as the build stored it: its key ("/boot.css") and the whole file as one brotli stream.
struct StoredAsset {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

// The table the build step generates from the front-end folder, sorted by key, and the script-source hash
// expressions of its script files.
struct EmbeddedAssetTable {
    std::span<const StoredAsset> assets;
    std::span<const std::string_view> scriptHashes;
};

// The table compiled into this program.
EmbeddedAssetTable embeddedAssetTable();

// Serves a table of brotli streams. Nothing is cached: every look-up decompresses into a buffer of its own,
// so look-ups from several threads need no lock.
class EmbeddedAssetStore final : public AssetStore {
public:
    explicit EmbeddedAssetStore(EmbeddedAssetTable table) : m_table(table) {}

    void setUp() override {}
    std::optional<std::vector<std::uint8_t>> lookUp(std::string_view key) const override;
    std::vector<Entry> list() const override;
    std::vector<std::string> contentSecurityHashes(std::string_view pageKey) const override;

private:
    EmbeddedAssetTable m_table;
};

// The bytes of a complete brotli stream, or nothing when the stream is damaged or cut short.
std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream);

} // namespace tavrel
