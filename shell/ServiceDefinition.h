#pragma once

#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrel {

class AppHandle;

// Answers one bridge call exactly once, from any thread: with a JSON value, or with a rejection text. A reply
// that is dropped without an answer rejects the call when the last copy goes, so a page never waits for ever
// on a command that forgot to answer.
class CommandReply {
public:
    // Receives the answer, or nothing when the call is dropped on purpose and must stay unanswered.
    using Sink = std::function<void(std::optional<Result<nlohmann::json>>)>;

    explicit CommandReply(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

    void resolve(nlohmann::json value) const { send(std::move(value)); }
    void reject(std::string text) const { send(failure(std::move(text))); }
    // Ends the call without any answer to the page.
    void drop() const { send(std::nullopt); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        ~State()
        {
            if (!answered.test_and_set())
                sink(failure("the command ended without an answer"));
        }
        std::atomic_flag answered;
        Sink sink;
    };

    void send(std::optional<Result<nlohmann::json>> outcome) const
    {
        if (!m_state->answered.test_and_set())
            m_state->sink(std::move(outcome));
    }

    std::shared_ptr<State> m_state;
};

// A page-side callback that a command was given as an argument ({"__channel": id}); messages sent to it arrive
// in order.
struct ChannelRef {
    std::string webviewLabel;
    std::uint64_t id = 0;
    // Which document of the web view made it; it dies with that document.
    std::uint64_t document = 0;
    friend bool operator==(const ChannelRef&, const ChannelRef&) = default;
};

struct CommandCall {
    // The command's own name within its service ("message" for "plugin:dialog|message").
    std::string command;
    nlohmann::json arguments;
    // Where the call came from.
    std::string windowLabel;
    std::string webviewLabel;
    // The web view's document at the time of the call (see Application::documentReplaced).
    std::uint64_t document = 0;
};

using CommandHandler = std::function<void(const AppHandle&, CommandCall, CommandReply)>;

// A native service as the program registers it with the shell.
struct ServiceDefinition {
    std::string name;
    CommandHandler commandHandler = nullptr;
    // Injected at document start into the top frame of every page the window loads.
    std::optional<std::string> pageScript = std::nullopt;
    // Run once while the application is built, in registration order, with the service's configuration
    // section (null when it has none). An error stops the start.
    std::function<Result<void>(const AppHandle&, const nlohmann::ordered_json* section)> initialise = nullptr;
};

} // namespace tavrel
