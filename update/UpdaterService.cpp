#include "update/UpdaterService.h"

namespace tavrel {

ServiceDefinition updaterService()
{
    return ServiceDefinition{.name = "updater"};
}

} // namespace tavrel
