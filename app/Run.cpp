#include "app/Run.h"

#include "app/ProgramStart.h"
#include "assets/EmbeddedAssetStore.h"
#include "shell/gtk/GtkShellBackend.h"
#include "update/StartupUpdateCheck.h"

namespace tavrel {

void run()
{
    startProgram(createGtkShellBackend(), std::make_unique<EmbeddedAssetStore>(embeddedAssetTable()),
                 runStartupUpdateCheck);
}

} // namespace tavrel
