// Whether the window and the web view draw in software is decided from the GPU devices the program may use;
// a renderer the user chose is kept.

#include "shell/RenderingChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {
namespace {

struct Case {
    const char* name;
    std::vector<const char*> devices; // files made in the device folder
    const char* userRenderer;
    bool softwareOnly;
    std::optional<std::string> windowRenderer;
};

TEST(RenderingChoice, SoftwareOnlyWithoutAUsableGpuAndTheUsersRendererStands)
{
    const Case cases[] = {
        {"no GPU devices", {}, nullptr, true, "cairo"},
        {"a display card but no render node", {"dri/card0"}, nullptr, true, "cairo"},
        {"a render node", {"dri/card0", "dri/renderD128"}, nullptr, false, std::nullopt},
        {"a driver without render nodes", {"nvidiactl", "nvidia0"}, nullptr, false, std::nullopt},
        {"a render node and the user's renderer", {"dri/renderD128"}, "vulkan", false, std::nullopt},
        {"no GPU and the user's renderer", {"dri/card0"}, "gl", true, std::nullopt},
        {"no GPU and an empty setting", {"dri/card0"}, "", true, "cairo"},
    };
    for (const Case& each : cases) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-dev-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        std::filesystem::path devices = pattern;
        for (const char* device : each.devices) {
            std::filesystem::create_directories((devices / device).parent_path());
            std::ofstream(devices / device).put('\0');
        }
        RenderingChoice choice = chooseRendering(devices, each.userRenderer);
        EXPECT_EQ(choice.softwareOnly, each.softwareOnly) << each.name;
        EXPECT_EQ(choice.windowRenderer, each.windowRenderer) << each.name;
        std::filesystem::remove_all(devices);
    }
}

} // namespace
} // namespace tavrel
