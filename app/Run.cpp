/*
 * Dispatches on the command line. The version, help and administrator requests each end the
 * process with their own status. Only a plain run sets the desktop proxy resolver and starts the
 * program on the GTK shell, with the embedded assets and the startup update check as its task.
 */
#include "app/Run.h"

#include "app/AdministratorInstall.h"
#include "app/BuildSettings.h"
#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "assets/EmbeddedAssetStore.h"
#include "platform/DesktopProxy.h"
#include "platform/Process.h"
#include "shell/gtk/GtkShellBackend.h"
#include "update/StartupUpdateCheck.h"
#include "update/SystemProxy.h"

#include <cstdio>

namespace tavrel {

void run(int argc, char** argv)
{
    // Skips the program path when argc is at least 1; with argc 0 the list is empty.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (readCommandLine(arguments)) {
    case CommandLineRequest::PrintVersion:
        std::fputs(versionText(build_settings::version).c_str(), stdout);
        platform::endProcess(0);
    case CommandLineRequest::PrintHelp:
        std::fputs(usageText().c_str(), stdout);
        platform::endProcess(0);
    case CommandLineRequest::AdministratorInstall:
        // Drops the option itself, so [option, ARCHIVE, SIGNATURE, VERSION] arrives as the three
        // values install() expects.
        platform::endProcess(runAdministratorInstall({arguments.begin() + 1, arguments.end()}));
    case CommandLineRequest::RunProgram:
        break;
    }

    // Set before the program starts, so the startup update check already uses the desktop's proxy
    // settings.
    setSystemProxyResolver(platform::desktopProxyResolver());
    startProgram(createGtkShellBackend(), std::make_unique<EmbeddedAssetStore>(embeddedAssetTable()),
                 [](const AppHandle& app) {
                     // Given the build's certificate authorities; an empty text means the system's
                     // trust store.
                     runStartupUpdateCheck(app, std::string(build_settings::updateCertificateAuthorities));
                 });
}

} // namespace tavrel
