// Build step: compresses every file of the front-end folder as one brotli stream and writes the asset table,
// with the script-source hashes of the script files, as C++ source.
//
//   tavrel-asset-table <front-end folder> <out.cpp>

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// key is "/" plus the path relative to the root, with forward slashes; bytes holds the file as
// read; compressed holds the brotli stream.
struct Asset {
    std::string key;
    std::string bytes;
    std::vector<std::uint8_t> compressed;
};

bool compress(Asset& asset)
{
    // Brotli's worst-case bound plus 16 bytes of slack. size goes in as the buffer length and
    // comes back as the bytes written, which the resize below keeps.
    asset.compressed.resize(BrotliEncoderMaxCompressedSize(asset.bytes.size()) + 16);
    std::size_t size = asset.compressed.size();
    // Quality 11, window 22, text mode.
    if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, asset.bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(asset.bytes.data()), &size,
                               asset.compressed.data()))
        return false;
    asset.compressed.resize(size);
    return true;
}

// "'sha256-<standard Base64 of the SHA-256 digest>'", the source expression a content-security policy uses.
std::string scriptHash(const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    // Hashes the uncompressed bytes, which is what a browser hashes when it checks a script
    // against the policy.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The encoded length includes the terminating null, so the buffer can be appended as a C
    // string.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + base64 + "'";
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 for wrong usage, 1 for every other failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <front-end folder> <out.cpp>\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0)
        return 1;
    const fs::path root = argv[1];

    std::vector<Asset> assets;
    std::error_code error;
    // Stops at the first iteration error, which is reported after the loop.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream file(it->path(), std::ios::binary);
        // For root "src", the file "src/js/app.js" gets the key "/js/app.js".
        Asset asset{"/" + it->path().lexically_relative(root).generic_string(),
                    {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}, {}};
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "cannot read %s\n", it->path().c_str());
            return 1;
        }
        if (!compress(asset)) {
            std::fprintf(stderr, "cannot compress %s\n", it->path().c_str());
            return 1;
        }
        assets.push_back(std::move(asset));
    }
    if (error) {
        std::fprintf(stderr, "cannot read the folder %s: %s\n", root.c_str(), error.message().c_str());
        return 1;
    }
    // Sorting by key makes the generated source the same whatever order the file system lists
    // files in.
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });

    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Generated from the front-end folder when the program is built.\n"
        << "#include \"assets/EmbeddedAssetStore.h\"\n\nnamespace tavrel {\nnamespace {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out << "\n// " << assets[i].key << ": " << assets[i].bytes.size() << " bytes, stored in "
            << assets[i].compressed.size() << ".\nconstexpr std::uint8_t asset" << i << "[] = {";
        for (std::size_t b = 0; b < assets[i].compressed.size(); ++b)
            out << (b % 24 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(assets[i].compressed[b]) << ',';
        out << "\n};\n";
    }
    out << "\nconstexpr StoredAsset table[] = {\n";
    // Keys are paired with the arrays by the same index i, which is why the sort comes before any
    // output.
    for (std::size_t i = 0; i < assets.size(); ++i)
        out << "    {\"" << assets[i].key << "\", asset" << i << "},\n";
    out << "};\n\nconstexpr std::string_view scriptHashes[] = {\n";
    for (const auto& asset : assets) {
        // Only files ending in ".js" or ".mjs" are hashed, in key order.
        if (asset.key.ends_with(".js") || asset.key.ends_with(".mjs"))
            out << "    \"" << scriptHash(asset.bytes) << "\",\n";
    }
    out << "};\n\n} // namespace\n\nEmbeddedAssetTable embeddedAssetTable()\n{\n"
        << "    return {table, scriptHashes};\n}\n\n} // namespace tavrel\n";
    // Exit status 1 when writing the output failed.
    return out.good() ? 0 : 1;
}
