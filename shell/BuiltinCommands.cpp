/*
 * Defines the shell's own command groups as services. Each group wraps a table from command name
 * to handler in one command handler. That handler looks up the command, runs it, and resolves the
 * reply with its value or rejects it with the error text. Path commands work lexically on the
 * argument strings, and app commands read the context's config. Window commands read window state
 * on the main thread. Event and channel commands forward to the Application's listener and
 * channel-data methods, and resources.close closes an id in the calling web view's resource table.
 */
#include "shell/BuiltinCommands.h"

#include "shell/Application.h"
#include "shell/CommandArguments.h"

#include <filesystem>
#include <future>

namespace tavrel {
namespace {

using Json = nlohmann::json;
using Handler = std::function<Result<Json>(const AppHandle&, const CommandCall&)>;
using CommandTable = std::map<std::string, Handler, std::less<>>;

// A service whose commands each answer with a value or an error text.
ServiceDefinition group(std::string name, CommandTable commands, std::optional<std::string> pageScript = std::nullopt)
{
    // The table is held through a shared_ptr, so every copy of the handler shares one table
    // instead of copying the map.
    auto table = std::make_shared<CommandTable>(std::move(commands));
    return ServiceDefinition{
        .name = std::move(name),
        .commandHandler =
            [table](const AppHandle& app, CommandCall call, CommandReply reply) {
                auto found = table->find(call.command);
                if (found == table->end())
                    return reply.reject("Command " + call.command + " not found");
                // A handler's Result either resolves or rejects the reply, so each found command
                // answers exactly once.
                auto answer = found->second(app, call);
                answer ? reply.resolve(std::move(*answer)) : reply.reject(answer.error().text());
            },
        .pageScript = std::move(pageScript),
    };
}

Result<std::filesystem::path> pathArgument(const CommandCall& call)
{
    // A missing or non-string "path" argument fails with the error from CommandArguments.
    return std::filesystem::path(TRY(CommandArguments(call.arguments, call.command).required<std::string>("path")));
}

CommandTable pathCommands()
{
    return {
        {"basename", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             return TRY(pathArgument(call)).filename().string();
         }},
        {"dirname", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             return TRY(pathArgument(call)).parent_path().string();
         }},
        {"extname", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             std::string extension = TRY(pathArgument(call)).extension().string();
             // std::filesystem gives no extension for names like "README" or ".bashrc", so both
             // fail here.
             if (extension.empty())
                 return failure("Path does not have an extension");
             // The leading dot is dropped: "archive.tar.gz" yields "gz".
             return extension.substr(1);
         }},
        {"is_absolute", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             return TRY(pathArgument(call)).is_absolute();
         }},
        {"join", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             auto paths = TRY(CommandArguments(call.arguments, call.command).required<std::vector<std::string>>("paths"));
             std::filesystem::path joined;
             for (const auto& part : paths)
                 joined /= part;
             // operator/= lets a later absolute part replace what came before. ["a", "b/../c"]
             // yields "a/c", and an empty list yields "".
             return joined.lexically_normal().string();
         }},
        {"normalize", [](const AppHandle&, const CommandCall& call) -> Result<Json> {
             return TRY(pathArgument(call)).lexically_normal().string();
         }},
    };
}

CommandTable appCommands()
{
    return {
        {"version", [](const AppHandle& app, const CommandCall&) -> Result<Json> { return app.context().config().version; }},
        {"name", [](const AppHandle& app, const CommandCall&) -> Result<Json> { return app.context().config().productName; }},
        {"identifier", [](const AppHandle& app, const CommandCall&) -> Result<Json> {
             return app.context().config().identifier;
         }},
        {"shell_version", [](const AppHandle&, const CommandCall&) -> Result<Json> { return TAVREL_SHELL_VERSION; }},
        {"supports_multiple_windows", [](const AppHandle&, const CommandCall&) -> Result<Json> { return false; }},
    };
}

CommandTable resourceCommands()
{
    return {
        {"close", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             auto id = TRY(CommandArguments(call.arguments, call.command).required<std::uint64_t>("rid"));
             // Ids above UINT32_MAX are refused before narrowing, so 4294967296 cannot wrap to 0
             // and close a different resource.
             if (id > UINT32_MAX || !app.application().resources(call.webviewLabel).close(static_cast<std::uint32_t>(id)))
                 return failure(ResourceTable::invalidIdText(id));
             return nullptr;
         }},
    };
}

// Reads a window's state on the main thread, where the window lives, while the pool thread waits.
Result<Json> windowState(const AppHandle& app, const CommandCall& call, const char* member)
{
    // The promise is shared with the main-thread task, so it stays alive if the task runs only
    // after this wait has timed out and returned.
    auto answer = std::make_shared<std::promise<std::optional<WindowState>>>();
    auto state = answer->get_future();
    std::string label = call.windowLabel;
    Application& application = app.application();
    app.runOnMainThread([answer, label, &application] { answer->set_value(application.windowState(label)); });
    if (state.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return failure("the window did not answer");
    auto window = state.get();
    if (!window)
        return failure("window not found");
    Json all{{"title", window->title},
             {"inner_size", {{"width", window->innerSize.width}, {"height", window->innerSize.height}}},
             {"scale_factor", window->scaleFactor},
             {"is_fullscreen", window->fullscreen},
             {"is_maximized", window->maximized}};
    // member is always one of the five keys built above, so the lookup never adds a key.
    return all[member];
}

CommandTable windowCommands()
{
    CommandTable table;
    // The members are string literals, so capturing the pointer stays valid for the life of the
    // program.
    for (const char* member : {"title", "inner_size", "scale_factor", "is_fullscreen", "is_maximized"})
        table[member] = [member](const AppHandle& app, const CommandCall& call) { return windowState(app, call, member); };
    return table;
}

CommandTable eventCommands()
{
    return {
        {"listen", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             CommandArguments arguments(call);
             auto event = TRY(arguments.required<std::string>("event"));
             auto handler = TRY(arguments.required<ChannelRef>("handler"));
             // The page gets back the listener id, which it later passes to unlisten as "eventId".
             return app.application().listen(std::move(event), std::move(handler));
         }},
        {"unlisten", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             CommandArguments arguments(call);
             app.application().unlisten(TRY(arguments.required<std::string>("event")),
                                        TRY(arguments.required<std::uint64_t>("eventId")));
             return nullptr;
         }},
        {"emit", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             CommandArguments arguments(call);
             // An absent payload is sent as null to every listener of the event.
             app.application().emit(TRY(arguments.required<std::string>("event")),
                                    TRY(arguments.optional<Json>("payload", nullptr)));
             return nullptr;
         }},
        {"emit_to", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             CommandArguments arguments(call);
             auto target = TRY(arguments.required<std::string>("target"));
             // target is a web view label; only listeners in that web view receive the payload.
             app.application().emit(TRY(arguments.required<std::string>("event")),
                                    TRY(arguments.optional<Json>("payload", nullptr)), target);
             return nullptr;
         }},
    };
}

CommandTable channelCommands()
{
    return {
        {"fetch", [](const AppHandle& app, const CommandCall& call) -> Result<Json> {
             auto id = TRY(CommandArguments(call.arguments, call.command).required<std::uint64_t>("id"));
             // Taking the data empties that channel's queue. The dispatcher exempts this command
             // from the access policy.
             return app.application().takeChannelData(call.webviewLabel, id);
         }},
    };
}

} // namespace

// Replaces window.print with a bridge call and discards any rejection, so print() never throws in
// the page.
const char* const printReplacementScript = R"js((() => {
  const bridge = window.__tavrelBridge;
  if (!bridge) return;
  window.print = function print() {
    bridge.invoke("plugin:webview|print", {}).catch(() => {});
  };
})();)js";

// Each name is the service part of "plugin:<name>|<command>" that the dispatcher looks up. Groups
// with an empty table reject every command as not found, but can still carry a page script.
std::vector<ServiceDefinition> builtinCommandGroups()
{
    return {
        group("path", pathCommands()),
        group("event", eventCommands()),
        group("window", windowCommands()),
        group("webview", {}, printReplacementScript),
        group("app", appCommands()),
        group("resources", resourceCommands()),
        group("image", {}),
        group("menu", {}),
        group("__channel__", channelCommands()),
    };
}

} // namespace tavrel
