/*
 * Builds the argument list for the open command. The "--" ends its options, so an address that
 * begins with a dash is still read as the address.
 */
#include "platform/SystemOpener.h"

namespace tavrel::platform {

std::vector<std::string> macOpenCommand(const std::string& address, const std::optional<std::string>& application)
{
    if (!application || *application == "inAppBrowser")
        return {"/usr/bin/open", "--", address};
    return {"/usr/bin/open", "-a", *application, "--", address};
}

} // namespace tavrel::platform
