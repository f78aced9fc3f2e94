#pragma once

#include "shell/ApplicationContext.h"

namespace tavrel {

// The stack the context is assembled on: the compiled-in tables are built as large temporaries.
inline constexpr std::size_t contextThreadStackSize = 8 * 1024 * 1024;

// Assembles the context on a thread of its own with a large stack while the calling thread waits. Stops the
// process with the start-failure status when the thread cannot start or the assembling fails.
ApplicationContext assembleContextOnItsOwnThread(std::unique_ptr<AssetStore> assets);

} // namespace tavrel
