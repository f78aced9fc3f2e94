#pragma once

#include <functional>
#include <future>
#include <memory>

namespace tavrel {

// A fixed set of worker threads running background tasks in arrival order. Tasks are detached: dropping the
// future returned by spawn does not stop or wait for the task, and destroying the pool abandons the queue
// and lets running tasks finish on their own.
class TaskPool {
public:
    explicit TaskPool(unsigned workerCount);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    std::future<void> spawn(std::function<void()> task);

    static unsigned defaultWorkerCount();

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

} // namespace tavrel
