#include "services/ProcessService.h"

#include "shell/Application.h"
#include "shell/CommandArguments.h"

namespace tavrel {

ServiceDefinition processService()
{
    return ServiceDefinition{
        .name = "process",
        .commandHandler =
            [](const AppHandle& app, CommandCall call, CommandReply reply) {
                if (call.command == "exit") {
                    auto code = CommandArguments(call.arguments, "exit").required<std::int32_t>("code");
                    if (!code)
                        return reply.reject(code.error().text());
                    app.requestExit(*code);
                    return reply.resolve(nullptr);
                }
                if (call.command == "restart") {
                    app.requestRestart();
                    return reply.resolve(nullptr);
                }
                reply.reject("Command " + call.command + " not found");
            },
    };
}

} // namespace tavrel
