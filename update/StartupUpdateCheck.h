#pragma once

#include <string>

namespace tavrel {

class AppHandle;
struct UpdaterSettings;
struct BuildIdentity;

// The update check made at every start, on the background task pool. It reports nothing to anyone: every
// outcome, failures included, ends quietly.
void runStartupUpdateCheck(const AppHandle& app);

// The same flow with given settings and build: check; if a newer release is out, ask "Install" or "Later";
// on "Install" download, verify and install it in the background, then restart into it. Tests give their
// own certificate authority; the program gives none.
void offerUpdate(const AppHandle& app, const UpdaterSettings& settings, const BuildIdentity& identity,
                 const std::string& certificateAuthorityFile = {});

} // namespace tavrel
