/*
 * Checks respondToAppRequest, which answers an address on the program's own scheme from an
 * AssetStore. The path is cut from its query and fragment, percent-decoded and repaired to UTF-8,
 * then looked up with .html and folder-index fallbacks. A miss is answered with the index page.
 * Content-Type comes from content signatures first and otherwise from the requested address's
 * extension. FakeStore's plain-text files make each fallback visible.
 */
#include "shell/AppAssetResponse.h"

#include "assets/EmbeddedAssetStore.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST(AppAssetResponse, ResolvesAddressesToPages)
{
    EmbeddedAssetStore store(embeddedAssetTable());
    const std::string index = text(*store.lookUp("/index.html"));
    const std::string css = text(*store.lookUp("/boot.css"));
    const std::string js = text(*store.lookUp("/boot.js"));

    struct Case {
        std::string_view url;
        const std::string& body;
        std::string_view type;
    };
    // A trailing slash, a query, a fragment and %2E are stripped or decoded before "/boot.css" is
    // looked up. The bare origin and / both map to /index.html.
    const Case cases[] = {
        {"tavrel://localhost", index, "text/html"},
        {"tavrel://localhost/", index, "text/html"},
        {"tavrel://localhost/index.html", index, "text/html"},
        {"tavrel://localhost/boot.css", css, "text/css"},
        {"tavrel://localhost/boot.css?v=2", css, "text/css"},
        {"tavrel://localhost/boot.css#x", css, "text/css"},
        {"tavrel://localhost/boot.css/", css, "text/css"},
        {"tavrel://localhost/boot%2Ecss", css, "text/css"},
        {"tavrel://localhost/boot.js", js, "text/javascript"},
        // The ".html" fallback; typed by the address asked for, which has no extension.
        {"tavrel://localhost/index", index, "text/html"},
        // Keys match case and all; a miss falls back to the index page, typed by the address asked for.
        {"tavrel://localhost/Boot.css", index, "text/css"},
        {"tavrel://localhost/nothing.png", index, "text/html"},
        {"tavrel://localhost/a/b/c", index, "text/html"},
        // Another origin's address is not a path of ours.
        {"https://example.test/boot.css", index, "text/html"},
    };
    for (const auto& c : cases) {
        AppAssetResponse response = respondToAppRequest(store, c.url);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(text(response.body), c.body) << c.url;
        EXPECT_EQ(response.header("Content-Type"), c.type) << c.url;
        // With exactly these two headers, no Content-Security-Policy is sent, and header() answers
        // empty for a name that is absent.
        ASSERT_EQ(response.headers.size(), 2u) << c.url;
        EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(response.headers[0].second, "tavrel://localhost");
        EXPECT_EQ(response.headers[1].first, "Content-Type");
        EXPECT_EQ(response.header("Content-Security-Policy"), "");
    }
}

// A store whose entries are given as plain text, with one that cannot be produced.
class FakeStore final : public AssetStore {
public:
    // std::less<> lets lookUp search by string_view without building a string.
    explicit FakeStore(std::map<std::string, std::string, std::less<>> files) : m_files(std::move(files)) {}
    void setUp() override {}
    // A missing key gives nullopt, which the responder handles like any missing asset.
    std::optional<std::vector<std::uint8_t>> lookUp(std::string_view key) const override
    {
        auto found = m_files.find(key);
        if (found == m_files.end())
            return std::nullopt;
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    std::vector<Entry> list() const override { return {}; }
    std::vector<std::string> contentSecurityHashes(std::string_view) const override { return {}; }

private:
    std::map<std::string, std::string, std::less<>> m_files;
};

TEST(AppAssetResponse, FallsBackThroughHtmlAndFolderIndexes)
{
    // /docs finds /docs.html and /guide/ finds /guide/index.html. /gone has neither, so the root
    // index answers.
    FakeStore store({{"/index.html", "root"}, {"/docs.html", "docs"}, {"/guide/index.html", "guide"}});
    EXPECT_EQ(text(respondToAppRequest(store, "tavrel://localhost/docs").body), "docs");
    EXPECT_EQ(text(respondToAppRequest(store, "tavrel://localhost/guide/").body), "guide");
    EXPECT_EQ(text(respondToAppRequest(store, "tavrel://localhost/gone").body), "root");
}

TEST(AppAssetResponse, TypesBySignatureBeforeExtension)
{
    // logo.txt starts with the PNG signature, so its type comes from its bytes. mark.svg holds GIF
    // bytes but keeps its extension's type.
    FakeStore store({{"/index.html", "<p>"}, {"/logo.txt", "\x89PNG\r\n\x1A\n...."}, {"/mark.svg", "GIF89a"}});
    EXPECT_EQ(respondToAppRequest(store, "tavrel://localhost/logo.txt").header("Content-Type"), "image/png");
    // SVG is never sniffed.
    EXPECT_EQ(respondToAppRequest(store, "tavrel://localhost/mark.svg").header("Content-Type"), "image/svg+xml");
}

TEST(AppAssetResponse, RepairsPagesAndDecodesPathsToValidUtf8)
{
    FakeStore store({{"/index.html", "caf\xC3\xA9 \xFF end"}, {"/\xEF\xBF\xBD.css", "odd"}});
    // A page with a broken byte is served with U+FFFD in its place.
    EXPECT_EQ(text(respondToAppRequest(store, "tavrel://localhost/").body), "caf\xC3\xA9 \xEF\xBF\xBD end");
    // A path whose decoded bytes are not UTF-8 is looked up with U+FFFD in their place.
    EXPECT_EQ(text(respondToAppRequest(store, "tavrel://localhost/%FF.css").body), "odd");
}

TEST(AppAssetResponse, NothingToServeGivesStatus500WithTheOrigin)
{
    FakeStore empty({});
    // With no index page to fall back to, the reply is 500 with a plain-text message naming the
    // path without its slash or query. It still carries the origin header.
    AppAssetResponse response = respondToAppRequest(empty, "tavrel://localhost/boot.css?v=1");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(text(response.body), "asset not found: boot.css");
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "tavrel://localhost");
}

TEST(AppAssetResponse, CutStreamFallsBackLikeAMissingKey)
{
    auto table = embeddedAssetTable();
    std::vector<StoredAsset> assets(table.assets.begin(), table.assets.end());
    // Cutting the last byte of the /boot.css stream makes lookUp give nullopt, so the request
    // falls back to the index page with status 200.
    assets[0].compressed = assets[0].compressed.first(assets[0].compressed.size() - 1); // "/boot.css"
    EmbeddedAssetStore store({assets, table.scriptHashes});
    EXPECT_FALSE(store.lookUp("/boot.css"));
    AppAssetResponse response = respondToAppRequest(store, "tavrel://localhost/boot.css");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), text(*store.lookUp("/index.html")));
}

TEST(Utf8, RepairReplacesEachMaximalIllFormedSubpart)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // A truncated sequence gets one replacement, while bytes that can never begin a valid sequence
    // get one each.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},           // a four-byte character
        {"a\x80z", "a\xEF\xBF\xBDz"},                       // a lone continuation byte
        {"\xE2\x82", "\xEF\xBF\xBD"},                       // a sequence cut short: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong forms: one each
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(repairUtf8(c.in), c.out);
    // %2E and %2e both decode to a dot, while %zz and the cut-off %4 stay as written.
    EXPECT_EQ(percentDecode("a%2Eb%2ec%zz%4"), "a.b.c%zz%4");
}

} // namespace
} // namespace tavrel
