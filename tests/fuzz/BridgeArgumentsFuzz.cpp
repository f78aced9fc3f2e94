// Any bridge message: its JSON, the sender's address and every kind of argument the commands decode,
// checked against the program's access policy. Decoded or refused, never a crash.

#include "app/ProgramAccessPolicy.h"
#include "shell/BridgeDispatcher.h"
#include "shell/CommandArguments.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The policy is built once per process from programAccessPolicy() and shared by every run.
    static const tavrel::AccessPolicy policy = *tavrel::programAccessPolicy();
    // With exceptions off, malformed bytes yield a discarded value, and only objects go on.
    auto message = nlohmann::json::parse(data, data + size, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return 0;
    // A field that is missing or not a string reads as empty text.
    auto text = [&](const char* key) {
        auto found = message.find(key);
        return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::string command = text("cmd"), sender = text("url");
    auto origin = tavrel::originOf(sender);
    // A sender on the program's own scheme counts as a local call; any other sender counts as
    // remote, with its address.
    auto callOrigin = sender.starts_with("tavrel:") ? tavrel::CallOrigin::local() : tavrel::CallOrigin::remote(sender);
    (void)policy.resolve(command, text("window"), text("webview"), callOrigin);
    (void)origin;

    // Absent args become a null JSON value, so the reader also meets non-object input. Each read
    // below tries one decoded type and drops the result.
    const nlohmann::json arguments = message.contains("args") ? message["args"] : nlohmann::json();
    tavrel::CommandArguments read(arguments, command, "main");
    (void)read.required<std::int32_t>("code");
    (void)read.optional<std::uint64_t>("rid", 0);
    (void)read.optional<bool>("recursive", false);
    (void)read.optional<std::string>("title", "");
    (void)read.optional<std::vector<std::string>>("extensions", {});
    (void)read.optional<nlohmann::json>("headers", nullptr);
    (void)read.optional<tavrel::ChannelRef>("onEvent", {});
    return 0;
}
