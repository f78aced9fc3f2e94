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

// `renderNodes` is where the system lists its GPUs' render nodes ("/dev/dri"); a GPU is usable when the
// program may open one of them. `userRenderer` is the GSK_RENDERER the program was started with, if any: it is
// the user's choice and is kept.
RenderingChoice chooseRendering(const std::filesystem::path& renderNodes, const char* userRenderer);

} // namespace tavrel
