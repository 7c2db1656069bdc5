#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

// Waiting for another program that holds a catalogue: one limit for every command and engine,
// and someone to tell that the program waits.
namespace korvane::db {

// Hears that a command of this program waits for another program's hold on a catalogue, and
// when that wait is over: the window shows it and stays painted, korvane-cli says it once. It is
// called on the thread that installed it, between the pauses of a wait, never while the
// engine's own call is unfinished in a way that would let the catalogue be used again.
class WaitObserver
{
public:
    virtual ~WaitObserver() = default;
    virtual void waitStarted(const QString& where) = 0;
    // Between pauses, every few hundredths of a second while the wait lasts.
    virtual void stillWaiting() = 0;
    virtual void waitEnded() = 0;
};

// The observer of the waits of this thread while it lives (the one installed last hears them);
// the one before comes back after it.
class WaitObserverInstalled
{
public:
    explicit WaitObserverInstalled(WaitObserver& observer);
    ~WaitObserverInstalled();
    WaitObserverInstalled(const WaitObserverInstalled&) = delete;
    WaitObserverInstalled& operator=(const WaitObserverInstalled&) = delete;

private:
    WaitObserver& m_observer;
};

// The longest a command waits for another program, in milliseconds: three minutes, long enough
// for any command of this program that another copy runs, or less where the variable
// KORVANE_WAIT_LIMIT gives fewer seconds.
int waitLimit();
// Why the variable's value is not taken (not a number of seconds, or more than the limit), for
// the program to say once; empty when it is taken or not set.
QString waitLimitProblem();
inline constexpr int defaultWaitLimit = 180000;
inline constexpr const char* waitLimitVariable = "KORVANE_WAIT_LIMIT";

// One wait for another program's hold, from its first pause to the end of the engine's call.
// The observer hears of it once it has lasted a moment, so that a hold of a few milliseconds
// says nothing.
class Wait
{
public:
    // where names the catalogue for the observer; it is asked only when the observer is told.
    Wait(int limitMs, std::function<QString()> where);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    // The other program still holds on: the observer has its turn (what it throws is dropped);
    // false once the limit is used up.
    bool stillHeld() noexcept;
    // stillHeld, then a short sleep before the engine tries again.
    bool pause() noexcept;
    // Inside stillHeld or pause, where the observer may run code of the program's own.
    bool pausing() const { return m_pausing; }

private:
    int m_limit;
    std::function<QString()> m_where;
    QElapsedTimer m_clock;
    WaitObserver* m_observer;
    bool m_told = false;
    bool m_pausing = false;
    int m_pauses = 0;
};

} // namespace korvane::db
