#pragma once

#include "base/Result.h"

#include <string>

namespace tavrel::release {

// The password of a secret key: TAVREL_RELEASE_PASSWORD when it is set, else asked on the terminal with
// echo off (twice when `confirm` is set, for a new key). Fails when there is neither.
Result<std::string> askPassword(bool confirm);

} // namespace tavrel::release
