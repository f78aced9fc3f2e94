#pragma once

#include "base/Result.h"
#include "shell/WindowOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class Application;

// A native message box: heading, text, look and buttons, the first being the default.
// A native file panel for choosing files or folders to open, or a file to save.
// A file-name pattern that matches names ending in "." and the extension, whatever their case, with the
// extension taken literally ("pdf" matches "TICKET.PDF"; "c++" or "[1]" match only themselves).
std::string extensionPattern(std::string_view extension);

struct FilePanelRequest {
    enum class Mode { OpenFile, OpenFiles, OpenFolder, OpenFolders, Save };
    Mode mode = Mode::OpenFile;
    std::string title;
    struct Filter {
        std::string name;
        std::vector<std::string> extensions;
    };
    std::vector<Filter> filters;
    std::optional<std::string> startFolder;
    std::optional<std::string> fileName;
    bool canCreateDirectories = true;
    std::optional<std::string> parentLabel;
};

// What a file panel answers: the chosen paths, nothing when it was cancelled, or an error when the choice
// cannot be given as local paths.
using FilePanelAnswer = Result<std::optional<std::vector<std::string>>>;

struct MessageDialogRequest {
    enum class Style { Info, Warning, Critical };
    std::string title;
    std::string message;
    Style style = Style::Info;
    std::vector<std::string> buttons;
    // The window it belongs to; none makes it modal for the application.
    std::optional<std::string> parentLabel;
};

// What a window looks like right now.
struct WindowState {
    std::string title;
    LogicalSize innerSize;
    double scaleFactor = 1;
    bool fullscreen = false;
    bool maximized = false;
};

// What a platform's window shell provides. Everything here runs on the main thread, except runOnMainThread
// and wakeToQuit, which may be called from any thread.
class ShellBackend {
public:
    virtual ~ShellBackend() = default;

    // Prepares the platform application: the standard menu, the program's own URL scheme.
    virtual Result<void> build(Application& application) = 0;

    // Runs the event loop until it ends. `onReady` is called once, on the loop's first ready turn.
    virtual void runEventLoop(std::function<void()> onReady) = 0;

    virtual Result<void> createWindow(WindowOptions options) = 0;

    // Queues the function to run on the main thread; returns false when the loop is gone.
    virtual bool runOnMainThread(std::function<void()> function) = 0;

    // Ends the event loop at its next turn. Returns false when the loop is already gone.
    virtual bool wakeToQuit() = 0;

    // The state of the window with that label; main thread only.
    virtual std::optional<WindowState> windowState(std::string_view label) = 0;

    // Hands a message to a channel of the page shown in the web view; main thread only. Messages carry their
    // index, so the page can keep them in order.
    virtual void deliverToChannel(std::string_view webviewLabel, std::uint64_t channelId, std::uint64_t index,
                                  const std::string& payloadJson) = 0;

    // Shows a message box; main thread only. `answered` gets the index of the chosen button, or -1 when the
    // box was closed another way.
    virtual void showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered) = 0;

    // Shows a file panel; main thread only. `answered` gets the chosen paths, or nothing when cancelled.
    virtual void showFilePanel(FilePanelRequest request,
                               std::function<void(FilePanelAnswer)> answered) = 0;

    // Destroys windows and web views once the loop has ended.
    virtual void releaseResources() = 0;
};

} // namespace tavrel
