#pragma once

#include "base/Result.h"
#include "shell/ShellBackend.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tavrel {

// The options object of the "open" and "save" commands, read, checked and turned into a panel.
struct FilePanelOptions {
    std::optional<std::string> title;
    std::vector<FilePanelRequest::Filter> filters;
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> defaultPath;
    bool recursive = false;
    bool canCreateDirectories = true;
    std::optional<std::string> pickerMode;
    std::optional<std::string> fileAccessMode;

    // Fails with the decoder's description; the caller names the argument and the command.
    static Result<FilePanelOptions> fromJson(const nlohmann::json& options);

    FilePanelRequest toRequest(bool save) const;
};

// Where a panel starts for a default path: an existing folder itself; otherwise its parent, with the last
// component as the proposed name.
void applyDefaultPath(FilePanelRequest& request, const std::string& defaultPath);

} // namespace tavrel
