#include "services/OpenerService.h"

namespace tavrel {

ServiceDefinition openerService()
{
    return ServiceDefinition{.name = "opener"};
}

} // namespace tavrel
