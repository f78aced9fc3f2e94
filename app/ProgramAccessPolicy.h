#pragma once

#include "base/Result.h"
#include "shell/AccessPolicy.h"

namespace tavrel {

// The program's grant table: every granted command, for its own pages in the window "main", and nothing for
// any other page.
Result<AccessPolicy> programAccessPolicy();

} // namespace tavrel
