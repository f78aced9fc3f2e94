#pragma once

#include "shell/ServiceDefinition.h"
#include "update/UpdateChecker.h"
#include "update/UpdateInstaller.h"
#include "update/UpdaterSettings.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrel {

// What the update commands work with. The program leaves it empty: the settings come from the context's
// "updater" section and the build from the running program. Tests give their own update server and app.
struct UpdaterServiceOptions {
    std::optional<UpdaterSettings> settings;
    std::optional<BuildIdentity> build;
    // PEM authorities that replace the system's trust store (see HttpClientOptions).
    std::string certificateAuthorities;
};

// The installer as a running application uses it: the administrator prompt, where there is one, runs on the
// application's main thread.
InstallerSystem installerSystemFor(const AppHandle& app);

// The "updater" service as the program registers it with the shell: its settings are checked at start, and
// the program's own pages may check, download and install updates step by step ("check", "download",
// "install", "download_and_install").
ServiceDefinition updaterService(UpdaterServiceOptions options = {});

} // namespace tavrel
