/*
 * Checks that ReleaseManifest::read turns an updater JSON response into a manifest, both in its
 * per-platform map form and in its flat form with a top-level url and signature. It also checks
 * that each refused shape gives a ManifestShape error whose text starts with the expected words.
 * Each case parses its text with nlohmann::json first, so only the reading step is under test.
 */
#include "update/ReleaseManifest.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(ReleaseManifest, ReadsBothForms)
{
    // With no version field, the version comes from name, and the test expects "vv1.2.0" to read
    // as 1.2.0. The unknown extra field does not make the read fail.
    auto map = ReleaseManifest::read(nlohmann::json::parse(R"({
        "name": "vv1.2.0", "notes": "Faster start", "pub_date": "2024-05-01T10:00:00Z",
        "url": "https://ignored.example/x", "extra": 1,
        "platforms": {"darwin-x86_64": {"url": "https://dl.example/a.tar.gz", "signature": "SIG", "size": 3}}})"));
    ASSERT_TRUE(map) << map.error().text();
    EXPECT_EQ(map->version, SemanticVersion(1, 2, 0));
    EXPECT_EQ(map->notes, "Faster start");
    EXPECT_EQ(map->publishedAt->formatRfc3339(), "2024-05-01T10:00:00Z");
    // When a platforms map is present, no flat asset is kept, even though a top-level url is
    // given.
    EXPECT_FALSE(map->flatAsset);
    ASSERT_EQ(map->platforms->size(), 1u);
    EXPECT_EQ(map->platforms->at("darwin-x86_64").url, "https://dl.example/a.tar.gz");

    // A null notes, pub_date or platforms reads as absent rather than as an error, so here the
    // top-level url and signature become the flat asset.
    auto flat = ReleaseManifest::read(nlohmann::json::parse(
        R"({"version": "2.0.0-rc.1", "notes": null, "pub_date": null, "platforms": null,
            "url": "https://dl.example/b.tar.gz", "signature": "SIG"})"));
    ASSERT_TRUE(flat) << flat.error().text();
    EXPECT_EQ(flat->version.toString(), "2.0.0-rc.1");
    EXPECT_FALSE(flat->notes || flat->publishedAt || flat->platforms);
    EXPECT_EQ(flat->flatAsset->signature, "SIG");
}

TEST(ReleaseManifest, SaysWhatDoesNotFit)
{
    struct Case {
        std::string_view json;
        std::string_view message; // the start of the message
    };
    // Messages are matched by prefix, so the pub_date case passes whatever follows the colon. Each
    // entry in a platforms map needs both url and signature, and an array, either as platforms or
    // as the root, is refused as a sequence.
    const Case cases[] = {
        {R"({"url": "https://a.example/x", "signature": "S"})", "missing field `version`"},
        {R"({"version": 1, "url": "https://a.example/x", "signature": "S"})", "invalid type: integer `1`"},
        {R"({"version": "1.0", "url": "https://a.example/x", "signature": "S"})", "\"1.0\" is not of the form"},
        {R"({"version": "1.0.1", "signature": "S"})", "the `url` field was not set on the updater response"},
        {R"({"version": "1.0.1", "url": "https://a.example/x"})", "the `signature` field was not set on the updater response"},
        {R"({"version": "1.0.1", "url": "no url", "signature": "S"})", "invalid value: \"no url\""},
        {R"({"version": "1.0.1", "pub_date": "2024-05-01", "url": "https://a.example/x", "signature": "S"})",
         "invalid value for `pub_date`: "},
        {R"({"version": "1.0.1", "platforms": {"darwin-x86_64": {"signature": "S"}}})", "missing field `url`"},
        {R"({"version": "1.0.1", "platforms": {"darwin-x86_64": {"url": "https://a.example/x"}}})",
         "missing field `signature`"},
        {R"({"version": "1.0.1", "platforms": []})", "invalid type: sequence"},
        {R"([1, 2])", "invalid type: sequence"},
    };
    for (const auto& c : cases) {
        auto manifest = ReleaseManifest::read(nlohmann::json::parse(c.json));
        ASSERT_FALSE(manifest) << c.json;
        EXPECT_EQ(manifest.error().kind(), UpdaterError::Kind::ManifestShape);
        EXPECT_TRUE(manifest.error().text().starts_with(c.message)) << c.json << "\n" << manifest.error().text();
    }
}

} // namespace
} // namespace tavrel
