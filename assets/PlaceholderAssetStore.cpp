/*
 * A fixed store with a single page, "/index.html", held as a string literal. A look-up returns a
 * copy of that page for its key only, and nothing for any other key. The list shows the same bytes
 * uncompressed, and no page has hashes.
 */
#include "assets/PlaceholderAssetStore.h"

namespace tavrel {
namespace {

constexpr std::string_view indexKey = "/index.html";
constexpr std::string_view indexPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tavrel</title>
<style>
html, body { margin: 0; height: 100%; background: #0B0C0F; color: #A3A6AE; }
body { display: grid; place-items: center; font: 16px/1.45 system-ui, sans-serif; user-select: none; }
</style>
</head>
<body><p>Opening Tavrel</p></body>
</html>
)";

// The view reuses the literal's static storage, so the span stays valid for the whole run.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<std::vector<std::uint8_t>> PlaceholderAssetStore::lookUp(std::string_view key) const
{
    // Only an exact key matches; "/" or "index.html" get nothing.
    if (key != indexKey)
        return std::nullopt;
    auto bytes = bytesOf(indexPage);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<AssetStore::Entry> PlaceholderAssetStore::list() const
{
    return {Entry{indexKey, bytesOf(indexPage)}};
}

std::vector<std::string> PlaceholderAssetStore::contentSecurityHashes(std::string_view) const
{
    // No hashes, whatever page key is given.
    return {};
}

} // namespace tavrel
