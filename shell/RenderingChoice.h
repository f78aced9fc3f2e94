#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavrel {

// How the window and its web view draw. With a GPU both keep their defaults (GL, and WebKit's hardware
// acceleration with its buffers shared as DMA-BUFs). Without one, GL would run in software: GTK's GL renderer
// compiles its shaders on the CPU and the web process composites through the same software GL, which costs
// start-up time and, since every page the CPU touches counts, memory too. Then the window draws with cairo
// and the web view paints without hardware acceleration (WebGL still works).
struct RenderingChoice {
    bool softwareOnly = false;
    // The value for GSK_RENDERER when the program sets it; empty when the user's setting or GTK's own choice
    // stands.
    std::optional<std::string> windowRenderer;
};

// `devices` is the system's device folder ("/dev"). A GPU is usable when the program may read and write one of
// its render nodes (dri/renderD*), or the control device of a driver that has none (nvidiactl). A GPU that
// only displays and leaves GL to software (some virtual machines') still counts as one; the defaults stay
// for it, as before. `userRenderer` is the GSK_RENDERER the program was started with, if any: it is the
// user's choice and is kept.
RenderingChoice chooseRendering(const std::filesystem::path& devices, const char* userRenderer);

} // namespace tavrel
