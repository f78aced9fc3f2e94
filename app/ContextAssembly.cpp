/*
 * Builds the program's compiled-in application context. The pieces are the configuration, the
 * updater settings taken from the build settings, the package identity, the default icon, the
 * given asset store and the access policy. A failure to parse the version or to build the policy
 * is returned as an error through TRY, and nothing is built.
 */
#include "app/ContextAssembly.h"

#include "app/DefaultWindowIcon.h"
#include "app/ProgramAccessPolicy.h"

#include "app/BuildSettings.h"

namespace tavrel {

Result<ApplicationContext> assembleApplicationContext(std::unique_ptr<AssetStore> assets)
{
    ApplicationConfig config;
    config.productName = "Tavrel";
    config.version = std::string(build_settings::version);
    config.identifier = "com.norvalek.tavrel";

    // A relative path, kept as text in the configuration.
    config.build.frontendDirectory = "../src";
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};

    // Every application-section value is the default: no windows, no tray icon, no global service API, no
    // content-security policy, the asset protocol off and the plain bridge pattern.
    config.app = ApplicationSection{};

    // An object holding one endpoint in an array and the public key, stored under the service name
    // "updater".
    nlohmann::ordered_json updater = nlohmann::ordered_json::object();
    updater["endpoints"] = nlohmann::ordered_json::array({std::string(build_settings::updateEndpoint)});
    updater["pubkey"] = std::string(build_settings::updatePublicKey);
    config.services.insert("updater", std::move(updater));

    PackageIdentity identity{
        .name = "Tavrel",
        .version = TRY(SemanticVersion::parse(config.version)
                           .map_error([](Error e) { return e.prefixed("the package version does not parse: "); })),
        .authors = "Norvalek",
        .description = "Tavrel for desktop",
        .packageName = "tavrel-desktop",
    };

    AccessPolicy policy = TRY(programAccessPolicy());

    // Everything is moved in, including the asset store handed over by the caller.
    return ApplicationContext(std::move(config), std::move(identity), defaultWindowIcon(), std::move(assets),
                              std::move(policy));
}

} // namespace tavrel
