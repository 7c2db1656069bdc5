#include "core/WorkerPool.h"

#include "QtPrinters.h"
#include "core/Error.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using korvane::WorkerPool;

namespace {

// A failure of a type of its own, with its own state, as the engines' failures are.
class DamagedCatalogue : public korvane::Error
{
public:
    DamagedCatalogue(const QString& message, int page)
        : Error(message)
        , m_page(page)
    { }
    int page() const { return m_page; }

private:
    int m_page;
};

} // namespace

// A task's value comes back, and so does its failure, with its own type and message: the callers
// tell a damaged catalogue from another failure by the type.
TEST(WorkerPoolTest, GivesBackWhatTheTaskReturnedOrThrew)
{
    auto answer = WorkerPool::shared().run([] { return QStringLiteral("BC847B"); });
    EXPECT_EQ(answer.result(), QStringLiteral("BC847B"));

    auto damaged
        = WorkerPool::shared().run([]() -> int { throw DamagedCatalogue(QStringLiteral("目录文件 /x 损坏"), 7); });
    try {
        damaged.result();
        ADD_FAILURE() << "no failure";
    } catch (const DamagedCatalogue& failure) {
        EXPECT_EQ(failure.page(), 7);
        EXPECT_EQ(failure.message(), QStringLiteral("目录文件 /x 损坏"));
    }
    auto refused = WorkerPool::shared().run([] { throw korvane::Error(QStringLiteral("文件 /y 不是交换文件")); });
    EXPECT_THROW(refused.result(), korvane::Error);
}

// Tasks that wait for each other all run at once, however many there are beside the cores: an
// export's readers wait for its writer, which waits for each of them in turn.
TEST(WorkerPoolTest, RunsEveryTaskAtOnce)
{
    const std::ptrdiff_t tasks = 3 * std::ptrdiff_t(std::max(1u, std::thread::hardware_concurrency())) + 2;
    std::latch allRunning(tasks);
    std::vector<WorkerPool::Job<void>> jobs;
    for (std::ptrdiff_t i = 0; i < tasks; ++i)
        jobs.push_back(WorkerPool::shared().run([&] { allRunning.arrive_and_wait(); }));
    for (auto& job : jobs)
        job.result();
    EXPECT_GE(WorkerPool::shared().threadCount(), std::size_t(tasks));
}

// A job left without asking for its result still waits for its task, which may use what the
// scope that started it holds.
TEST(WorkerPoolTest, AJobWaitsForItsTaskWhenItGoes)
{
    std::latch started(1);
    std::latch release(1);
    std::atomic<bool> finished = false;
    {
        auto job = WorkerPool::shared().run([&] {
            started.count_down();
            release.wait();
            finished = true;
        });
        started.wait();
        release.count_down();
    }
    EXPECT_TRUE(finished);
}
