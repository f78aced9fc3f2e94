/*
 * Writes the message with a length-bounded %.*s, since a string_view need not end in a null, then
 * ends the process.
 */
#include "shell/StartFailure.h"

#include "platform/Process.h"

#include <cstdio>

namespace tavrel {

void stopWithStartFailure(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    platform::endProcess(startFailureStatus);
}

} // namespace tavrel
