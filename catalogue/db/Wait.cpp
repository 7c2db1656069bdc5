#include "catalogue/db/Wait.h"

#include "core/FileName.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace korvane::db {

namespace {

// The observers installed on this thread, the last one hears the waits: they may go in any
// order (two windows, say), and none that went is ever told again.
thread_local std::vector<WaitObserver*> observersOfThisThread;

WaitObserver* observerOfThisThread()
{
    return observersOfThisThread.empty() ? nullptr : observersOfThisThread.back();
}

// A wait shorter than this is the ordinary give and take of two programs on one catalogue.
constexpr qint64 worthSaying = 250;

// The limit the variable asks for, in seconds, or why it cannot be taken.
struct AskedLimit
{
    double seconds = -1;
    QString problem;
};

AskedLimit askedLimit()
{
    AskedLimit asked;
    const QString value = qEnvironmentVariable(waitLimitVariable);
    if (value.isEmpty())
        return asked;
    bool number = false;
    const double seconds = value.toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds < 0)
        asked.problem = QCoreApplication::translate("korvane::db", "它不是秒数（如 30 或 2.5）");
    else if (seconds * 1000 > defaultWaitLimit)
        asked.problem = QCoreApplication::translate("korvane::db", "它只能缩短、不能延长等待");
    else
        asked.seconds = seconds;
    if (!asked.problem.isEmpty())
        asked.problem = QCoreApplication::translate("korvane::db", "不理会环境变量 %1 的值“%2”：%3。最多等待 %4 秒。")
                            .arg(QLatin1String(waitLimitVariable), controlsEscaped(value), asked.problem)
                            .arg(defaultWaitLimit / 1000);
    return asked;
}

} // namespace

WaitObserverInstalled::WaitObserverInstalled(WaitObserver& observer)
    : m_observer(observer)
{
    observersOfThisThread.push_back(&observer);
}

WaitObserverInstalled::~WaitObserverInstalled()
{
    const auto it = std::find(observersOfThisThread.rbegin(), observersOfThisThread.rend(), &m_observer);
    if (it != observersOfThisThread.rend())
        observersOfThisThread.erase(std::next(it).base());
}

int waitLimit()
{
    const double seconds = askedLimit().seconds;
    return seconds < 0 ? defaultWaitLimit : int(std::lround(seconds * 1000));
}

QString waitLimitProblem()
{
    return askedLimit().problem;
}

Wait::Wait(int limitMs, std::function<QString()> where)
    : m_limit(limitMs)
    , m_where(std::move(where))
    , m_observer(observerOfThisThread())
{
    m_clock.start();
}

Wait::~Wait()
{
    if (!m_told)
        return;
    try {
        m_observer->waitEnded();
    } catch (...) { }
}

bool Wait::stillHeld() noexcept
{
    if (m_clock.elapsed() >= m_limit)
        return false;
    if (!m_observer)
        return true;
    m_pausing = true;
    // The engine may be inside its own call (SQLite's busy handler): nothing may unwind through it.
    try {
        if (!m_told && m_clock.elapsed() >= worthSaying) {
            m_told = true;
            m_observer->waitStarted(m_where());
        }
        if (m_told)
            m_observer->stillWaiting();
    } catch (...) { }
    m_pausing = false;
    return true;
}

bool Wait::pause() noexcept
{
    if (!stillHeld())
        return false;
    // Short pauses first, as most holds are short; then about fifty tries a second.
    constexpr int steps[] = {1, 2, 5, 10, 20};
    const int step = steps[std::min<std::size_t>(std::size_t(m_pauses++), std::size(steps) - 1)];
    const qint64 left = m_limit - m_clock.elapsed();
    QThread::msleep(ulong(std::clamp<qint64>(left, 0, step)));
    return true;
}

} // namespace korvane::db
