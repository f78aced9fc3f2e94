/*
 * Opens an address by running open and waiting for it. Any nonzero status, including -1 for a
 * failed start, becomes a failure.
 */
#include "platform/Process.h"
#include "platform/SystemOpener.h"

namespace tavrel::platform {

Result<void> openWithSystem(const std::string& address, const std::optional<std::string>& application)
{
    int status = runProgramAndWait(macOpenCommand(address, application));
    if (status != 0)
        return failure("the open command failed with status " + std::to_string(status));
    return {};
}

} // namespace tavrel::platform
