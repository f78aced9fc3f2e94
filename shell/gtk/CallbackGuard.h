#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tavrel::gtk {

// Runs program code from inside a GLib callback. Nothing may unwind through GLib's C frames, so an escaping
// exception is reported and the process stops here, where the fault is, instead of somewhere in GLib.
template<typename Function>
void runGuarded(const char* where, Function&& function) noexcept
{
    try {
        function();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "unexpected exception in %s: %s\n", where, exception.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "unexpected exception in %s\n", where);
        std::abort();
    }
}

} // namespace tavrel::gtk
