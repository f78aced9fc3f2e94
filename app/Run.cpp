#include "app/Run.h"

#include "app/ProgramStart.h"
#include "assets/EmbeddedAssetStore.h"
#include "platform/DesktopProxy.h"
#include "shell/gtk/GtkShellBackend.h"
#include "update/StartupUpdateCheck.h"
#include "update/SystemProxy.h"

namespace tavrel {

void run()
{
    setSystemProxyResolver(platform::desktopProxyResolver());
    startProgram(createGtkShellBackend(), std::make_unique<EmbeddedAssetStore>(embeddedAssetTable()),
                 runStartupUpdateCheck);
}

} // namespace tavrel
