#include "core/WorkerPool.h"

namespace korvane {

WorkerPool& WorkerPool::shared()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool()
{
    for (std::jthread& thread : m_threads)
        thread.request_stop();
    m_threads.clear();
}

std::size_t WorkerPool::threadCount()
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::start(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_free < m_tasks.size()) {
        m_threads.emplace_back([this](const std::stop_token& stop) { serve(stop); });
        ++m_free;
    }
    m_work.notify_one();
}

void WorkerPool::serve(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_work.wait(lock, stop, [this] { return !m_tasks.empty(); }))
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        --m_free;
        lock.unlock();
        // A packaged task keeps what its task throws for the job that waits for it.
        task();
        task = nullptr;
        lock.lock();
        ++m_free;
    }
}

} // namespace korvane
