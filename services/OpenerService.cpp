#include "services/OpenerService.h"

#include "platform/SystemOpener.h"
#include "services/LinkClickScript.h"

namespace tavrel {

ServiceDefinition openerService()
{
    return ServiceDefinition{
        .name = "opener",
        // No page is granted an opener command, so calls never get this far.
        .commandHandler = [](const AppHandle&, CommandCall call,
                             CommandReply reply) { reply.reject("Command plugin:opener|" + call.command + " not allowed by ACL"); },
        .pageScript = linkClickScript,
    };
}

Result<void> openAddress(const std::string& address, const std::optional<std::string>& application)
{
    return platform::openWithSystem(address, application);
}

} // namespace tavrel
