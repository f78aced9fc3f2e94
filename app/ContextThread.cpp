/*
 * Assembles the application context on a separate pthread whose stack size comes from
 * contextThreadStackSize, while the calling thread waits at the join. The Assembly record is
 * shared by the two threads: the caller fills in the assets, and the worker writes the result. The
 * join orders that write before the caller reads it. A thread that cannot start, or a missing or
 * failed result, stops the process.
 */
#include "app/ContextThread.h"

#include "app/ContextAssembly.h"
#include "shell/StartFailure.h"

#include <cstring>
#include <exception>
#include <optional>
#include <pthread.h>

namespace tavrel {
namespace {

struct Assembly {
    std::unique_ptr<AssetStore> assets;
    // Stays nullopt unless the worker writes it.
    std::optional<Result<ApplicationContext>> result;
};

void* assemble(void* data)
{
    auto* assembly = static_cast<Assembly*>(data);
    // Exceptions derived from std::exception are turned into a failure inside the thread, so they
    // never leave the thread's start routine.
    try {
        assembly->result = assembleApplicationContext(std::move(assembly->assets));
    } catch (const std::exception& exception) {
        assembly->result = failure(exception.what());
    }
    return nullptr;
}

} // namespace

ApplicationContext assembleContextOnItsOwnThread(std::unique_ptr<AssetStore> assets)
{
    Assembly assembly{std::move(assets), std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The pthread functions return an error number instead of setting errno, which is why strerror
    // takes status.
    int status = pthread_attr_setstacksize(&attributes, contextThreadStackSize);
    pthread_t thread;
    if (status == 0)
        status = pthread_create(&thread, &attributes, assemble, &assembly);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        stopWithStartFailure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));
    pthread_join(thread, nullptr);

    // Two cases end the start: no result at all gives "no result", and a failed result gives its
    // own error text.
    if (!assembly.result || !*assembly.result) {
        std::string reason = assembly.result ? assembly.result->error().text() : "no result";
        stopWithStartFailure("the generated application context panicked during creation: " + reason);
    }
    return std::move(**assembly.result);
}

} // namespace tavrel
