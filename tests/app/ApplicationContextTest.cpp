/*
 * Checks what assembleApplicationContext builds from the embedded asset table: the product
 * identity, a configuration that opens no window and grants nothing, an updater section holding
 * only its endpoint and public key, and the built-in 32x32 window icon. Each test assembles its
 * own context through assembled.
 */
#include "app/ContextAssembly.h"

#include "app/BuildSettings.h"
#include "assets/EmbeddedAssetStore.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Reports the assembly error's text before the result is unwrapped.
ApplicationContext assembled()
{
    auto context = assembleApplicationContext(std::make_unique<EmbeddedAssetStore>(embeddedAssetTable()));
    EXPECT_TRUE(context) << (context ? "" : context.error().text());
    return std::move(*context);
}

TEST(ApplicationContext, HoldsTheProductIdentity)
{
    ApplicationContext context = assembled();
    const ApplicationConfig& config = context.config();
    EXPECT_EQ(config.productName, "Tavrel");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "com.norvalek.tavrel");
    EXPECT_FALSE(config.mainExecutableName);
    EXPECT_FALSE(config.schema);

    const PackageIdentity& identity = context.identity();
    EXPECT_EQ(identity.name, "Tavrel");
    EXPECT_EQ(identity.version, SemanticVersion(1, 0, 0));
    EXPECT_TRUE(identity.version.preRelease().empty());
    EXPECT_TRUE(identity.version.build().empty());
    EXPECT_EQ(identity.authors, "Norvalek");
    EXPECT_EQ(identity.description, "Tavrel for desktop");
    EXPECT_EQ(identity.packageName, "tavrel-desktop");
    // The identity's version and the configuration's are the same text.
    EXPECT_EQ(identity.version.toString(), config.version);
}

TEST(ApplicationContext, OpensNoWindowAndGrantsNothingByConfiguration)
{
    ApplicationContext context = assembled();
    const ApplicationSection& app = context.config().app;
    EXPECT_TRUE(app.windows.empty());
    EXPECT_FALSE(app.trayIcon);
    EXPECT_FALSE(app.globalServiceApi);
    EXPECT_FALSE(app.macosPrivateApi);
    EXPECT_FALSE(app.security.contentSecurityPolicy);
    EXPECT_FALSE(app.security.developmentContentSecurityPolicy);
    EXPECT_FALSE(app.security.freezePrototype);
    EXPECT_FALSE(app.security.assetProtocol.enabled);
    EXPECT_TRUE(app.security.assetProtocol.allowedPaths.empty());
    EXPECT_EQ(app.security.pattern, BridgePattern::Plain);
    EXPECT_TRUE(app.security.capabilities.empty());
    EXPECT_TRUE(app.security.extraResponseHeaders.empty());

    EXPECT_EQ(context.config().build.frontendDirectory, "../src");
    EXPECT_EQ(context.config().bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
}

TEST(ApplicationContext, HasOnlyTheUpdaterSection)
{
    ApplicationContext context = assembled();
    // Only "updater" has a service section, which the size check below confirms.
    for (std::string_view service : {"dialog", "opener", "process"})
        EXPECT_EQ(context.serviceSection(service), nullptr) << service;
    EXPECT_EQ(context.config().services.size(), 1u);

    const nlohmann::ordered_json* updater = context.serviceSection("updater");
    ASSERT_NE(updater, nullptr);
    ASSERT_TRUE(updater->is_object());
    std::vector<std::string> members;
    for (const auto& [key, value] : updater->items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"endpoints", "pubkey"}));
    // Comparing dumps of ordered JSON checks the member order as well as the values.
    EXPECT_EQ(updater->dump(), nlohmann::ordered_json({{"endpoints", {build_settings::updateEndpoint}},
                                                       {"pubkey", build_settings::updatePublicKey}})
                                   .dump());

    // One HTTPS endpoint, no fallback.
    const auto& endpoints = (*updater)["endpoints"];
    ASSERT_EQ(endpoints.size(), 1u);
    std::string endpoint = endpoints[0];
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/uploads/app/latest.json")) << endpoint;
}

TEST(ApplicationContext, PublicKeyIsAMinisignKeyFile)
{
    ApplicationContext context = assembled();
    std::string pubkey = (*context.serviceSection("updater"))["pubkey"];
    // The whole key is 152 characters of the Base64 alphabet.
    EXPECT_EQ(pubkey.size(), 152u);
    EXPECT_EQ(pubkey.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
}

TEST(ApplicationContext, CarriesTheDefaultWindowIcon)
{
    ApplicationContext context = assembled();
    const WindowIcon& icon = context.defaultWindowIcon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32*32 pixels times 4 bytes is 4096.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The corners of the icon are transparent, its middle is opaque.
    EXPECT_EQ(icon.rgba[3], 0);
    // Byte 3 is the alpha of pixel (0,0). (16*32+16)*4+3 = 2115 is the alpha of the pixel at row
    // 16, column 16.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

} // namespace
} // namespace tavrel
