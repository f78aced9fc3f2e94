#pragma once

#include "shell/ServiceDefinition.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavrel {

class Application;

// One message from a page, as the window shell received it.
struct BridgeMessage {
    std::string key;
    // The full name as sent ("plugin:dialog|message").
    std::string command;
    nlohmann::json arguments;
    // The address of the document that sent the message, stamped where the page cannot change it.
    std::string senderUrl;
    // The web view's address when the message arrived.
    std::string viewUrl;
    std::string windowLabel;
    std::string webviewLabel;
};

// Decides every bridge call: the per-run key, who is calling, the access policy, then the service.
class BridgeDispatcher {
public:
    // The command that fetches the data of a streaming channel. Any page may call it.
    static constexpr std::string_view channelFetchCommand = "plugin:__channel__|fetch";

    BridgeDispatcher(Application& application, std::string invokeKey)
        : m_application(application), m_invokeKey(std::move(invokeKey))
    {
    }

    const std::string& invokeKey() const { return m_invokeKey; }

    // Answers the call exactly once through the reply, except for a message with the wrong key, which is
    // dropped unanswered with one line on standard error.
    void dispatch(BridgeMessage message, CommandReply reply) const;

    // A fresh random key for one run.
    static std::string newInvokeKey();

private:
    Application& m_application;
    std::string m_invokeKey;
};

// The origin ("scheme://host[:port]") of an absolute URL, or nothing for one without an authority.
std::optional<std::string> originOf(std::string_view url);

} // namespace tavrel
