#include "shell/TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace tavrel {
namespace {

TEST(TaskPool, RunsTasksConcurrentlyOnItsWorkers)
{
    TaskPool pool(2);
    // Both tasks can only finish if they run at the same time.
    std::latch bothStarted(2);
    auto first = pool.spawn([&] { bothStarted.arrive_and_wait(); });
    auto second = pool.spawn([&] { bothStarted.arrive_and_wait(); });
    EXPECT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TaskPool, DroppedHandleDoesNotStopTheTask)
{
    TaskPool pool(1);
    std::atomic<bool> ran = false;
    (void)pool.spawn([&] { ran = true; });
    pool.spawn([] {}).wait();
    EXPECT_TRUE(ran);
}

TEST(TaskPool, ExceptionStaysInTheTaskHandle)
{
    TaskPool pool(1);
    auto failing = pool.spawn([] { throw std::runtime_error("lost"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    // The worker survived it.
    pool.spawn([] {}).wait();
}

TEST(TaskPool, DestroyingThePoolAbandonsABlockedTask)
{
    auto release = std::make_shared<std::promise<void>>();
    {
        TaskPool pool(1);
        (void)pool.spawn([waiting = release->get_future().share()] { waiting.wait(); });
    }
    // The pool is gone while its task still waits; releasing it afterwards must be harmless.
    release->set_value();
}

} // namespace
} // namespace tavrel
