#include "catalogue/Wait.h"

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
    bool number = false;
    const double seconds = qEnvironmentVariable(waitLimitVariable).toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds < 0 || seconds * 1000 >= defaultWaitLimit)
        return defaultWaitLimit;
    return int(std::lround(seconds * 1000));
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
