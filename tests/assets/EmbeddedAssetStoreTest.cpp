/*
 * Checks the store of compressed front-end files built into the program against the built files on
 * disk. Each listed entry must decompress to exactly its file, keys must match exactly, and a
 * damaged stream must never pass as the file. The script hashes for the index page must equal a
 * digest computed outside the build. Each test builds its own store from embeddedAssetTable(), and
 * lookUp returns an optional byte buffer.
 */
#include "assets/EmbeddedAssetStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tavrel {
namespace {

std::vector<std::uint8_t> builtFile(std::string_view key)
{
    // Keys begin with a slash, so substr(1) turns "/boot.css" into a path relative to the
    // front-end folder.
    std::ifstream file(std::filesystem::path(TAVREL_FRONTEND_DIR) / key.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssetStore, EachStreamDecompressesToExactlyItsFile)
{
    EmbeddedAssetStore store(embeddedAssetTable());
    std::vector<std::string_view> keys;
    for (const auto& entry : store.list()) {
        keys.push_back(entry.key);
        auto bytes = store.lookUp(entry.key);
        ASSERT_TRUE(bytes) << entry.key;
        EXPECT_EQ(*bytes, builtFile(entry.key)) << entry.key;
        // The stored stream must be strictly smaller than its file, so every listed asset really
        // is compressed.
        EXPECT_LT(entry.storedBytes.size(), bytes->size()) << entry.key;
    }
    // list() must give exactly these three keys, in this order.
    EXPECT_EQ(keys, (std::vector<std::string_view>{"/boot.css", "/boot.js", "/index.html"}));

    // Every look-up is a fresh buffer of its own.
    auto first = store.lookUp("/boot.js");
    auto second = store.lookUp("/boot.js");
    EXPECT_EQ(first, second);
    EXPECT_NE(first->data(), second->data());
}

TEST(EmbeddedAssetStore, KeysMatchExactly)
{
    EmbeddedAssetStore store(embeddedAssetTable());
    for (std::string_view key : {"boot.css", "/Boot.css", "/boot.css/", "", "/", "/index"})
        EXPECT_FALSE(store.lookUp(key)) << key;
}

TEST(EmbeddedAssetStore, DamagedStreamYieldsNothing)
{
    auto css = embeddedAssetTable().assets[0];
    std::vector<std::uint8_t> flipped(css.compressed.begin(), css.compressed.end());
    flipped[flipped.size() / 2] ^= 0xFF;

    EXPECT_FALSE(decompressBrotli(css.compressed.first(css.compressed.size() - 1)));
    EXPECT_FALSE(decompressBrotli({}));
    auto damaged = decompressBrotli(flipped);
    // Flipping one middle byte may still yield a decodable stream, so the only demand is that such
    // output differs from the real file.
    if (damaged) {
        EXPECT_NE(*damaged, builtFile("/boot.css")) << "a damaged stream must never pass as the file";
    }
}

TEST(EmbeddedAssetStore, ScriptHashesCoverTheScriptAsBuilt)
{
    EmbeddedAssetStore store(embeddedAssetTable());
    auto hashes = store.contentSecurityHashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    // The digest of boot.js as built, computed here independently of the build step.
    std::string command = "openssl dgst -sha256 -binary '" + std::string(TAVREL_FRONTEND_DIR) + "/boot.js' | base64";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[128] = {};
    ASSERT_NE(fgets(digest, sizeof digest, pipe), nullptr);
    pclose(pipe);
    std::string expected = "'sha256-" + std::string(digest, strcspn(digest, "\n")) + "'";
    EXPECT_EQ(hashes[0], expected);
}

} // namespace
} // namespace tavrel
