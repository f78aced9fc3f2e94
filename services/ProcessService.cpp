/*
 * Defines the process service, whose handler ends or restarts the program when a page asks and
 * rejects any other command.
 */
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
                    // A missing or invalid code is rejected with the argument reader's message.
                    auto code = CommandArguments(call.arguments, "exit").required<std::int32_t>("code");
                    if (!code)
                        return reply.reject(code.error().text());
                    // The system keeps only the low eight bits of a status: 256 would end the program with 0,
                    // a failure reported as success.
                    if (*code < 0 || *code > 255)
                        return reply.reject("invalid args `code` for command `exit`: the exit status " + std::to_string(*code)
                                            + " is outside 0 to 255");
                    // requestExit records the code and wakes the loop to quit, or it ends the
                    // process at once when the loop cannot be woken.
                    app.requestExit(*code);
                    return reply.resolve(nullptr);
                }
                if (call.command == "restart") {
                    app.requestRestart();
                    return reply.resolve(nullptr);
                }
                // Unknown commands get a not-found rejection.
                reply.reject("Command " + call.command + " not found");
            },
    };
}

} // namespace tavrel
