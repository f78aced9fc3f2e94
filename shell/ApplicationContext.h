#pragma once

#include "shell/AccessPolicy.h"
#include "shell/ApplicationConfig.h"
#include "shell/PackageIdentity.h"
#include "shell/WindowIcon.h"
#include "assets/AssetStore.h"
#include "base/Result.h"

#include <memory>

namespace tavrel {

// Everything the program knows about itself, fixed when it is built and assembled once at start. After that
// it is only read, from any thread.
class ApplicationContext {
public:
    ApplicationContext(ApplicationConfig config, PackageIdentity identity, WindowIcon defaultIcon,
                       std::unique_ptr<AssetStore> assets, AccessPolicy policy);

    const ApplicationConfig& config() const { return m_config; }
    const PackageIdentity& identity() const { return m_identity; }
    const WindowIcon& defaultWindowIcon() const { return m_defaultIcon; }
    const AssetStore& assets() const { return *m_assets; }
    AssetStore& assets() { return *m_assets; }
    const AccessPolicy& accessPolicy() const { return m_policy; }

    // The configuration section of the named service, or null when it has none.
    const nlohmann::ordered_json* serviceSection(std::string_view serviceName) const
    {
        return m_config.services.find(serviceName);
    }

private:
    ApplicationConfig m_config;
    PackageIdentity m_identity;
    WindowIcon m_defaultIcon;
    std::unique_ptr<AssetStore> m_assets;
    AccessPolicy m_policy;
};

} // namespace tavrel
