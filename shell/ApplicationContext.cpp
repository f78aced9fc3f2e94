/*
 * Stores the program's fixed description, taking ownership of the config, identity, asset store
 * and access policy.
 */
#include "shell/ApplicationContext.h"

namespace tavrel {

// assets() dereferences m_assets without a check, so the store passed in must not be null.
ApplicationContext::ApplicationContext(ApplicationConfig config, PackageIdentity identity, WindowIcon defaultIcon,
                                       std::unique_ptr<AssetStore> assets, AccessPolicy policy)
    : m_config(std::move(config))
    , m_identity(std::move(identity))
    , m_defaultIcon(defaultIcon)
    , m_assets(std::move(assets))
    , m_policy(std::move(policy))
{
}

} // namespace tavrel
