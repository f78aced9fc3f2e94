#pragma once

#include "shell/ServiceSections.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

// A window the shell would open by itself at start. The program lists none: its one window is made by the
// setup step.
struct WindowConfig {
    std::string label;
    std::string url;
};

struct AssetProtocolConfig {
    bool enabled = false;
    std::vector<std::string> allowedPaths;
};

enum class BridgePattern {
    // Pages call the bridge directly, with no isolation frame in between.
    Plain,
};

struct SecurityConfig {
    std::optional<std::string> contentSecurityPolicy;
    std::optional<std::string> developmentContentSecurityPolicy;
    bool freezePrototype = false;
    bool disableAssetCspModification = false;
    AssetProtocolConfig assetProtocol;
    BridgePattern pattern = BridgePattern::Plain;
    std::vector<std::string> capabilities;
    std::vector<std::pair<std::string, std::string>> extraResponseHeaders;
};

struct ApplicationSection {
    std::vector<WindowConfig> windows;
    std::optional<std::string> trayIcon;
    bool macosPrivateApi = false;
    // When on, pages would get a global object publishing the services' page-side API.
    bool globalServiceApi = false;
    bool gtkApplicationId = false;
    std::optional<std::string> applicationDirectoriesOverride;
    SecurityConfig security;
};

struct BuildSection {
    // The folder the embedded pages are made from.
    std::string frontendDirectory;
    std::optional<std::string> developmentServerUrl;
    std::optional<std::string> beforeBuildCommand;
    std::optional<std::string> beforeRunCommand;
    std::vector<std::string> features;
};

struct BundleSection {
    std::vector<std::string> icons;
};

struct ApplicationConfig {
    std::string productName;
    std::string version;
    std::string identifier;
    std::optional<std::string> mainExecutableName;
    std::optional<std::string> schema;
    ApplicationSection app;
    BuildSection build;
    BundleSection bundle;
    ServiceSections services;
};

} // namespace tavrel
