#include "update/StartupUpdateCheck.h"

#include "shell/Application.h"

namespace tavrel {

void runStartupUpdateCheck(const AppHandle&)
{
    // Nothing to check against yet: the manifest reader is the next piece of this flow.
}

} // namespace tavrel
