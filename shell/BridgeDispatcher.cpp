#include "shell/BridgeDispatcher.h"

#include "shell/AppUrl.h"
#include "shell/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace tavrel {

std::optional<std::string> originOf(std::string_view url)
{
    auto separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return std::nullopt;
    auto end = url.find_first_of("/?#", separator + 3);
    std::string origin(url.substr(0, end));
    if (origin.size() == separator + 3)
        return std::nullopt;
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
    return origin;
}

std::string BridgeDispatcher::newInvokeKey()
{
    std::random_device source;
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i)
        key += hex[source() % 16];
    return key;
}

void BridgeDispatcher::dispatch(BridgeMessage message, CommandReply reply) const
{
    if (message.key != m_invokeKey) {
        // The expected key is a secret of this run, so only the received one is named.
        std::fprintf(stderr, "bridge: dropped a message with an unknown invoke key \"%s\"\n", message.key.c_str());
        return reply.drop();
    }

    const std::string refused = "Command " + message.command + " not allowed by ACL";
    // The sender must be the document the web view shows: a message still arriving from a page that is
    // being replaced, or from any frame of another origin, is refused.
    auto senderOrigin = originOf(message.senderUrl);
    if (!senderOrigin || senderOrigin != originOf(message.viewUrl))
        return reply.reject(refused);
    CallOrigin origin = *senderOrigin == appOrigin ? CallOrigin::local() : CallOrigin::remote(message.senderUrl);

    constexpr std::string_view pluginPrefix = "plugin:";
    if (!message.command.starts_with(pluginPrefix)) {
        // The program defines no application commands of its own.
        if (origin.isLocal())
            return reply.reject("Command " + message.command + " not found");
        return reply.reject(refused);
    }
    std::string_view qualified = std::string_view(message.command).substr(pluginPrefix.size());
    auto bar = qualified.find('|');
    std::string service(qualified.substr(0, bar));
    std::string command(bar == std::string_view::npos ? std::string_view() : qualified.substr(bar + 1));

    if (message.command != channelFetchCommand
        && !m_application.context().accessPolicy().resolve(message.command, message.windowLabel, message.webviewLabel,
                                                            origin))
        return reply.reject(refused);

    const ServiceDefinition* target = m_application.findService(service);
    if (!target || !target->commandHandler)
        return reply.reject("Command " + command + " not found");

    // Commands run on the task pool, never on the thread that receives page messages.
    AppHandle app(m_application.shared_from_this());
    CommandCall call{command, std::move(message.arguments), message.windowLabel, message.webviewLabel,
                     m_application.currentDocument(message.webviewLabel)};
    (void)app.spawn([app, handler = target->commandHandler, call = std::move(call), reply]() mutable {
        try {
            handler(app, std::move(call), reply);
        } catch (const std::exception& exception) {
            reply.reject(exception.what());
        }
    });
}

} // namespace tavrel
