#pragma once

namespace tavrel {

class AppHandle;

// The update check made at every start, on the background task pool. It reports nothing to anyone: every
// outcome, failures included, ends quietly.
void runStartupUpdateCheck(const AppHandle& app);

} // namespace tavrel
