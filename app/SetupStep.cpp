#include "app/SetupStep.h"

#include "app/NewWindowHandler.h"

namespace tavrel {

Result<void> setUpMainWindow(const AppHandle& app, const StartupTask& startupTask)
{
    AppHandle forNewWindows = app, forNavigations = app;
    TRY(app.createWindow(WindowOptions{
        .label = "main",
        .page = "index.html",
        .title = "Tavrel",
        .innerSize = {1280, 800},
        .minimumInnerSize = {960, 600},
        .backgroundColor = bootBackground,
        .newWindowHandler = makeNewWindowHandler(std::move(forNewWindows)),
        .outsideNavigationHandler = makeOutsideNavigationHandler(std::move(forNavigations)),
    }));

    // Nobody waits for the task: its handle is dropped here and whatever it ends with is discarded.
    AppHandle forTask = app;
    (void)app.spawn([forTask, startupTask] { startupTask(forTask); });
    return {};
}

} // namespace tavrel
