#include "app/NewWindowHandler.h"

namespace tavrel {

NewWindowHandler makeNewWindowHandler(AppHandle app)
{
    // Every request is refused by the shell once this has seen it.
    return [app](std::string_view) {};
}

} // namespace tavrel
