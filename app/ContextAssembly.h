#pragma once

#include "assets/AssetStore.h"
#include "base/Result.h"
#include "shell/ApplicationContext.h"

#include <memory>

namespace tavrel {

// Assembles the program's compiled-in context around the given asset store.
Result<ApplicationContext> assembleApplicationContext(std::unique_ptr<AssetStore> assets);

} // namespace tavrel
