#include "services/DialogService.h"

namespace tavrel {

ServiceDefinition dialogService()
{
    return ServiceDefinition{.name = "dialog"};
}

} // namespace tavrel
