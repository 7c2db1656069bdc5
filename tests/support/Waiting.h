#pragma once

#include "catalogue/db/Wait.h"

#include <functional>
#include <utility>

namespace korvane::testing {

// Hears the waits of the program under test in this thread: another program's hold is let go as
// soon as the program says that it waits, the event a test of a wait waits on.
class ReleaseWhenWaiting final : public db::WaitObserver
{
public:
    explicit ReleaseWhenWaiting(std::function<void()> release = {})
        : m_release(std::move(release))
        , m_installed(*this)
    { }

    void waitStarted(const QString& catalogue) override
    {
        ++waits;
        where = catalogue;
        if (auto release = std::exchange(m_release, {}))
            release();
    }
    void stillWaiting() override { }
    void waitEnded() override { ++ended; }

    int waits = 0;
    int ended = 0;
    QString where;

private:
    std::function<void()> m_release;
    db::WaitObserverInstalled m_installed;
};

} // namespace korvane::testing
