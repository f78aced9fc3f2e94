/*
 * Serves the open, save and message commands. It turns call arguments into panel or dialog
 * requests and answers each call from the completion callback, so no thread blocks on the user.
 * Message arguments fill a default dialog titled with the application's name. File panel options
 * are checked before any panel is shown. A page script replaces alert and confirm with message
 * calls, and confirm yields true only for the answer Ok. askInBackground shows the same dialogs
 * for native code and reports consent on a new thread.
 */
#include "services/DialogService.h"

#include "services/FilePanelOptions.h"
#include "shell/Application.h"
#include "shell/CommandArguments.h"

#include <thread>

namespace tavrel {
namespace {

MessageDialogRequest requestFor(const MessageDialog& dialog)
{
    MessageDialogRequest request;
    request.title = dialog.title;
    request.message = dialog.message;
    // Error maps to Critical, Warning to Warning, and every other kind to Info.
    request.style = dialog.kind == DialogKind::Error ? MessageDialogRequest::Style::Critical
        : dialog.kind == DialogKind::Warning         ? MessageDialogRequest::Style::Warning
                                                     : MessageDialogRequest::Style::Info;
    request.buttons = dialog.buttons.labels;
    request.parentLabel = dialog.parentLabel;
    return request;
}

Result<MessageDialog> decodeMessage(const AppHandle& app, const CommandCall& call)
{
    CommandArguments arguments(call);
    // TRY returns a failure at once, so a missing message stops decoding before any other field is
    // read.
    MessageDialog dialog = messageDialog(app, TRY(arguments.required<std::string>("message")));
    // The dialog is shown over the window that made the call.
    dialog.parentLabel = call.windowLabel;
    dialog.title = TRY(arguments.optional<std::string>("title", dialog.title));
    dialog.kind = dialogKindFromText(TRY(arguments.optional<std::string>("kind", "info")));
    // Buttons are replaced only when given and not null; otherwise the default dialog's buttons
    // stay.
    if (auto buttons = TRY(arguments.optional<nlohmann::json>("buttons", nullptr)); !buttons.is_null()) {
        auto set = ButtonSet::fromJson(buttons);
        if (!set)
            return failure("invalid args `buttons` for command `message`: " + set.error().text());
        dialog.buttons = *set;
    }
    return dialog;
}

// The open and save commands: a panel over the calling window; null when cancelled, else the path (or the
// paths, for several). The reply is sent when the user answers; no thread waits for that meanwhile.
Result<void> choosePaths(const AppHandle& app, const CommandCall& call, CommandReply reply)
{
    bool save = call.command == "save";
    auto optionsJson = TRY(CommandArguments(call).required<nlohmann::json>("options"));
    auto options = FilePanelOptions::fromJson(optionsJson);
    if (!options)
        return failure("invalid args `options` for command `" + call.command + "`: " + options.error().text());
    FilePanelRequest request = options->toRequest(save);
    request.parentLabel = call.windowLabel;

    // Only an open panel may return several paths; save always answers with one.
    bool several = !save && options->multiple;
    app.application().showFilePanel(std::move(request), [reply, several](FilePanelAnswer paths) {
        if (!paths)
            return reply.reject(paths.error().text());
        // No answer and an empty path list both mean the user cancelled, and both resolve to null.
        if (!*paths || (*paths)->empty())
            return reply.resolve(nullptr);
        // For a single choice, only the first path is sent, as a string rather than an array.
        reply.resolve(several ? nlohmann::json(**paths) : nlohmann::json((*paths)->front()));
    });
    return {};
}

} // namespace

const char* const alertAndConfirmScript = R"js((() => {
  const bridge = window.__tavrelBridge;
  if (!bridge) return;
  window.alert = function alert(message) {
    bridge.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = async function confirm(message) {
    return (await bridge.invoke("plugin:dialog|message", { message: String(message), buttons: "OkCancel" })) === "Ok";
  };
})();)js";

MessageDialog messageDialog(const AppHandle& app, std::string message)
{
    MessageDialog dialog;
    dialog.message = std::move(message);
    dialog.title = app.context().identity().name;
    return dialog;
}

void askInBackground(const AppHandle& app, MessageDialog dialog, std::function<void(bool)> answered)
{
    // Shared so that the dialog outlives this call and is still there when the callback maps the
    // button index to a result.
    auto shown = std::make_shared<MessageDialog>(std::move(dialog));
    app.application().showMessageDialog(requestFor(*shown), [shown, answered = std::move(answered)](int index) {
        bool consent = shown->isConsent(shown->resultFor(index));
        // The answer is handled off the main thread, which must stay free for the window.
        std::thread([answered, consent] { answered(consent); }).detach();
    });
}

namespace {

// Shows the dialog and answers the call with the chosen button when the user chooses; no thread waits.
void askAndReply(const AppHandle& app, MessageDialog dialog, CommandReply reply)
{
    auto shown = std::make_shared<MessageDialog>(std::move(dialog));
    // The dialog object is kept alive by the callback until the button index is turned into the
    // reply.
    app.application().showMessageDialog(requestFor(*shown), [shown, reply](int index) { reply.resolve(shown->resultFor(index)); });
}

} // namespace

ServiceDefinition dialogService()
{
    return ServiceDefinition{
        .name = "dialog",
        .commandHandler =
            [](const AppHandle& app, CommandCall call, CommandReply reply) {
                // choosePaths fails only before the panel is shown; after that, the panel's
                // callback answers the call.
                if (call.command == "open" || call.command == "save") {
                    if (auto shown = choosePaths(app, call, reply); !shown)
                        reply.reject(shown.error().text());
                    return;
                }
                // Any command other than open, save and message is rejected.
                if (call.command != "message")
                    return reply.reject("Command " + call.command + " not found");
                auto dialog = decodeMessage(app, call);
                if (!dialog)
                    return reply.reject(dialog.error().text());
                askAndReply(app, std::move(*dialog), reply);
            },
        .pageScript = alertAndConfirmScript,
    };
}

} // namespace tavrel
