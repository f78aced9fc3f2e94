/*
 * Registers the dialog, process, opener and updater services and a setup step on the builder. It
 * then assembles the context, builds the application on the given shell and runs it. The setup
 * step opens the main window and starts the startup task once the application calls it.
 */
#include "app/ProgramStart.h"

#include "app/ContextThread.h"
#include "services/DialogService.h"
#include "services/OpenerService.h"
#include "services/ProcessService.h"
#include "shell/ApplicationBuilder.h"
#include "shell/StartFailure.h"
#include "update/UpdaterService.h"

namespace tavrel {

void startProgram(std::unique_ptr<ShellBackend> shell, std::unique_ptr<AssetStore> assets, StartupTask startupTask,
                  UpdaterServiceOptions updater)
{
    ApplicationBuilder builder;
    builder.registerService(dialogService())
        .registerService(processService())
        .registerService(openerService())
        .registerService(updaterService(std::move(updater)))
        .setSetupStep([startupTask = std::move(startupTask)](const AppHandle& app) {
            return setUpMainWindow(app, startupTask);
        });

    ApplicationContext context = assembleContextOnItsOwnThread(std::move(assets));

    auto application = std::move(builder).build(std::move(context), std::move(shell));
    // A failed build ends the process through the start-failure path with the build error's text.
    if (!application)
        stopWithStartFailure("error while running the Tavrel app: " + application.error().text());
    (*application)->run();
}

} // namespace tavrel
