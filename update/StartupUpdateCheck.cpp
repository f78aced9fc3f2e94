/*
 * Runs the quiet update check at start and, when a newer release fits this build, asks the user
 * whether to install it and installs it in the background. Missing settings, a failed check or a
 * declined prompt all end the flow without a message.
 */
#include "update/StartupUpdateCheck.h"

#include "services/DialogService.h"
#include "shell/Application.h"
#include "update/UpdateInstaller.h"
#include "update/UpdaterService.h"

namespace tavrel {

void runStartupUpdateCheck(const AppHandle& app, const std::string& certificateAuthorities)
{
    const nlohmann::ordered_json* section = app.context().serviceSection("updater");
    if (!section)
        return;
    auto settings = UpdaterSettings::read(*section);
    auto identity = BuildIdentity::ofThisBuild(app.context().identity().version);
    // If either the settings or the build identity fails to read, the check is skipped silently.
    if (settings && identity)
        offerUpdate(app, *settings, *identity, certificateAuthorities);
}

void offerUpdate(const AppHandle& app, const UpdaterSettings& settings, const BuildIdentity& identity,
                 const std::string& certificateAuthorities)
{
    auto checker = buildUpdateChecker(settings, {}, identity);
    if (!checker)
        return;
    checker->transport.certificateAuthorities = certificateAuthorities;
    auto found = checkForUpdate(*checker);
    if (!found || !*found)
        return;

    // Shared so that the prompt callback and the spawned task keep the same update alive after
    // this function returns.
    auto update = std::make_shared<AvailableUpdate>(std::move(**found));
    MessageDialog question = messageDialog(app, "A new " + app.context().identity().name + " is out (" + update->version
                                                    + "). Install it now?");
    question.buttons = ButtonSet::okCancelCustom("Install", "Later");
    askInBackground(app, std::move(question), [app, update](bool install) {
        if (!install)
            return;
        (void)app.spawn([app, update] {
            // The download and installation run on a spawned task, not inside the prompt's
            // callback, and get no progress or finish handlers.
            auto system = installerSystemFor(app);
            // A failed installation leaves the app as it was (or says where the old one went); either way the
            // program keeps running and says nothing.
            if (downloadAndInstallUpdate(*update, nullptr, nullptr, system))
                app.requestRestart();
        });
    });
}

} // namespace tavrel
