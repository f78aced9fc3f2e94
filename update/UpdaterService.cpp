#include "update/UpdaterService.h"

#include "update/UpdaterSettings.h"

namespace tavrel {

ServiceDefinition updaterService()
{
    return ServiceDefinition{
        .name = "updater",
        // Settings that cannot be read stop the start, so a build with a broken updater section never ships
        // quietly unable to update.
        .initialise = [](const AppHandle&, const nlohmann::ordered_json* section) -> Result<void> {
            if (!section)
                return failure("missing field `pubkey`");
            TRY(UpdaterSettings::read(*section));
            return {};
        },
    };
}

} // namespace tavrel
