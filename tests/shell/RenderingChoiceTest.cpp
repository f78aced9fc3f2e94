// Whether the window and the web view draw in software is decided from the render nodes the program may
// open; a renderer the user chose is kept.

#include "shell/RenderingChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tavrel {
namespace {

struct Case {
    const char* name;
    std::vector<const char*> nodes; // files made in the folder; nullptr for no folder at all
    const char* userRenderer;
    bool softwareOnly;
    std::optional<std::string> windowRenderer;
};

TEST(RenderingChoice, SoftwareOnlyWithoutAnOpenableRenderNodeAndTheUsersRendererStands)
{
    const Case cases[] = {
        {"no GPU folder", {nullptr}, nullptr, true, "cairo"},
        {"a display card but no render node", {"card0"}, nullptr, true, "cairo"},
        {"a render node", {"card0", "renderD128"}, nullptr, false, std::nullopt},
        {"a render node and the user's renderer", {"renderD128"}, "vulkan", false, std::nullopt},
        {"no GPU and the user's renderer", {"card0"}, "gl", true, std::nullopt},
        {"no GPU and an empty setting", {"card0"}, "", true, "cairo"},
    };
    for (const Case& each : cases) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-dri-XXXXXX").string();
        std::filesystem::path folder = mkdtemp(pattern.data());
        std::filesystem::path nodes = folder / "dri";
        for (const char* node : each.nodes) {
            if (!node)
                continue;
            std::filesystem::create_directories(nodes);
            std::ofstream(nodes / node).put('\0');
        }
        RenderingChoice choice = chooseRendering(nodes, each.userRenderer);
        EXPECT_EQ(choice.softwareOnly, each.softwareOnly) << each.name;
        EXPECT_EQ(choice.windowRenderer, each.windowRenderer) << each.name;
        std::filesystem::remove_all(folder);
    }
}

} // namespace
} // namespace tavrel
