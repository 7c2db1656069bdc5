#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace korvane {

// The one way the program runs work on other threads: std::jthread in a pool of its own, rather
// than QtConcurrent over QThreadPool, for three reasons. The core libraries link Qt Core and
// nothing more. A task's exception reaches whoever waits for it as it was thrown, so a
// korvane::Error or a db::Failure keeps its type and its message (QtConcurrent wraps anything
// that is not a QException). And every task starts at once, on an idle thread or a new one:
// tasks that wait for each other, as an export's readers and its writer do, never wait for a
// thread to come free, as they could in a pool of a fixed number of threads. A thread that has
// finished its task waits for the next, so a search that splits its rows over several threads
// does not start them anew each time.
//
// So the pool has no bound of its own, which would bring back that wait: it holds as many threads
// as tasks ever ran at once, and those who start tasks bound that. The search of a snapshot runs
// at most a task a core, an export a reader a connection (at most four, unless its caller asks
// for more).
class WorkerPool
{
public:
    // What a task gives back. result() waits for the task and returns its value or throws its
    // exception. A job that goes out of scope waits for its task first: a task never outlives
    // what it refers to.
    template <class T> class Job
    {
    public:
        explicit Job(std::future<T> future)
            : m_future(std::move(future))
        { }
        Job(Job&&) noexcept = default;
        Job& operator=(Job&&) = delete;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        ~Job()
        {
            if (m_future.valid())
                m_future.wait();
        }

        T result() { return m_future.get(); }

    private:
        std::future<T> m_future;
    };

    static WorkerPool& shared();

    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <class Task> Job<std::invoke_result_t<Task&>> run(Task task)
    {
        using Result = std::invoke_result_t<Task&>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        Job<Result> job(packaged->get_future());
        start([packaged] { (*packaged)(); });
        return job;
    }

    // Threads the pool holds, busy or waiting for a task.
    std::size_t threadCount();

private:
    WorkerPool() = default;
    void start(std::function<void()> task);
    void serve(const std::stop_token& stop);

    std::mutex m_mutex;
    std::condition_variable_any m_work;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_free = 0; // threads not running a task: each takes the next one queued
    std::vector<std::jthread> m_threads;
};

} // namespace korvane
