#include "services/ProcessService.h"

namespace tavrel {

ServiceDefinition processService()
{
    return ServiceDefinition{.name = "process"};
}

} // namespace tavrel
