#pragma once

#include <string_view>

namespace tavrel {

// The status a failed start ends with.
inline constexpr int startFailureStatus = 101;

// Writes the message as one line to standard error and ends the process with the start-failure status.
[[noreturn]] void stopWithStartFailure(std::string_view message);

} // namespace tavrel
