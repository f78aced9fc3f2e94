#pragma once

#include "app/SetupStep.h"
#include "assets/AssetStore.h"
#include "shell/ShellBackend.h"
#include "update/UpdaterService.h"

#include <memory>

namespace tavrel {

// The start of the program on a given window shell and asset store: registers the services, assembles the
// context, builds the application and runs its event loop. Never returns; the process ends inside, with status 101 after
// a message on standard error when the start fails.
// `updater` replaces what the update commands work with (tests only).
[[noreturn]] void startProgram(std::unique_ptr<ShellBackend> shell, std::unique_ptr<AssetStore> assets,
                              StartupTask startupTask, UpdaterServiceOptions updater = {});

} // namespace tavrel
