/*
 * Checks how file-dialog options become a FilePanelRequest. applyDefaultPath splits a default path
 * into a start folder and a file name, and fromJson followed by toRequest picks the panel mode and
 * flags.
 */
#include "services/FilePanelOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavrel {
namespace {

TEST(FilePanelOptions, DefaultPathPicksTheStartFolderAndName)
{
    const std::string existing = std::filesystem::temp_directory_path().string();
    struct Case {
        std::string defaultPath;
        std::optional<std::string> folder;
        std::optional<std::string> name;
    };
    // An existing folder becomes the start folder with no name. Any other path is normalised (//
    // and ./ removed) and split at its last component; a bare name gives no folder, and / stays a
    // folder.
    const Case cases[] = {
        {existing, existing, std::nullopt},
        {"/nowhere/at/all/ticket.pdf", "/nowhere/at/all", "ticket.pdf"},
        {"/nowhere//twice/./x.txt", "/nowhere/twice", "x.txt"},
        {"ticket.pdf", std::nullopt, "ticket.pdf"},
        {"/", "/", std::nullopt},
    };
    for (const auto& c : cases) {
        FilePanelRequest request;
        applyDefaultPath(request, c.defaultPath);
        EXPECT_EQ(request.startFolder, c.folder) << c.defaultPath;
        EXPECT_EQ(request.fileName, c.name) << c.defaultPath;
    }
}

TEST(FilePanelOptions, ChoosesThePanelKind)
{
    using Mode = FilePanelRequest::Mode;
    auto mode = [](const char* json, bool save) {
        return FilePanelOptions::fromJson(nlohmann::json::parse(json))->toRequest(save).mode;
    };
    // Saving gives Mode::Save even when directory is set. Otherwise directory and multiple choose
    // among the four open modes.
    EXPECT_EQ(mode("{}", false), Mode::OpenFile);
    EXPECT_EQ(mode(R"({"multiple": true})", false), Mode::OpenFiles);
    EXPECT_EQ(mode(R"({"directory": true})", false), Mode::OpenFolder);
    EXPECT_EQ(mode(R"({"directory": true, "multiple": true, "recursive": true})", false), Mode::OpenFolders);
    EXPECT_EQ(mode(R"({"directory": true})", true), Mode::Save);
    // Unknown keys such as extra are accepted. An unknown fileAccessMode fails, and so does a
    // filter holding only a name.
    auto options = FilePanelOptions::fromJson(nlohmann::json::parse(
        R"({"canCreateDirectories": false, "fileAccessMode": "scoped", "pickerMode": "image", "extra": 1})"));
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->toRequest(false).canCreateDirectories);
    EXPECT_FALSE(FilePanelOptions::fromJson(nlohmann::json::parse(R"({"fileAccessMode": "move"})")));
    EXPECT_FALSE(FilePanelOptions::fromJson(nlohmann::json::parse(R"({"filters": [{"name": "x"}]})")));
}

} // namespace
} // namespace tavrel
