#include "shell/TaskPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrel {

struct TaskPool::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> tasks;
    bool stopping = false;

    void work()
    {
        while (true) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (stopping)
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // A packaged task stores an exception in its future instead of letting it escape the worker.
            task();
        }
    }
};

TaskPool::TaskPool(unsigned workerCount) : m_queue(std::make_shared<Queue>())
{
    for (unsigned i = 0; i < std::max(1u, workerCount); ++i) {
        // Each worker keeps the queue alive, so that a pool destroyed while a task still runs is safe.
        std::thread([queue = m_queue] { queue->work(); }).detach();
    }
}

TaskPool::~TaskPool()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->stopping = true;
    m_queue->tasks.clear();
    m_queue->wake.notify_all();
}

std::future<void> TaskPool::spawn(std::function<void()> task)
{
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->tasks.push_back(std::move(packaged));
    }
    m_queue->wake.notify_one();
    return done;
}

unsigned TaskPool::defaultWorkerCount()
{
    return std::max(2u, std::thread::hardware_concurrency());
}

} // namespace tavrel
