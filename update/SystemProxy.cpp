/*
 * Holds one process-wide proxy resolver that setSystemProxyResolver replaces and systemProxyFor
 * consults; with no resolver every URL gets a direct connection.
 */
#include "update/SystemProxy.h"

#include <mutex>

namespace tavrel {
namespace {

std::mutex resolverMutex;
SystemProxyResolver& resolver()
{
    static SystemProxyResolver instance;
    return instance;
}

} // namespace

void setSystemProxyResolver(SystemProxyResolver newResolver)
{
    std::lock_guard lock(resolverMutex);
    resolver() = std::move(newResolver);
}

std::optional<std::string> systemProxyFor(const std::string& url)
{
    SystemProxyResolver current;
    {
        std::lock_guard lock(resolverMutex);
        // Copied under the lock and called outside it, so a slow resolver does not hold up a
        // concurrent replacement.
        current = resolver();
    }
    return current ? current(url) : std::nullopt;
}

} // namespace tavrel
