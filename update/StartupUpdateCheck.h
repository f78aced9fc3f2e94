#pragma once

#include <string>

namespace tavrel {

class AppHandle;
struct UpdaterSettings;
struct BuildIdentity;

// The update check made at every start, on the background task pool. It reports nothing to anyone: every
// outcome, failures included, ends quietly.
// `certificateAuthorities` (PEM) replaces the system's trust store when it is not empty.
void runStartupUpdateCheck(const AppHandle& app, const std::string& certificateAuthorities = {});

// The same flow with given settings and build: check; if a newer release is out, ask "Install" or "Later";
// on "Install" download, verify and install it in the background, then restart into it.
void offerUpdate(const AppHandle& app, const UpdaterSettings& settings, const BuildIdentity& identity,
                 const std::string& certificateAuthorities = {});

} // namespace tavrel
