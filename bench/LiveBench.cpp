#include "app/Application.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "bench/ShownWindow.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/OpenEngine.h"
#include "ui_MainForm.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>

// Run in the folder of a catalogue (or with KORVANE_DB naming one): the window open, another
// connection to the catalogue, on a thread of the bench's own, stands for another program and
// commits one changed row; timed from its commit to the counters shown, with the window's longest
// frame meanwhile (the longest the event loop did not come round), in the table view and in the
// search view of code 1A. Then the processor time the window takes while nothing changes, and how
// often it wakes.
namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// How often the process gave up the processor to wait, its threads together.
long wakeups()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// The event loop run for a while, sleeping until something is due (QTest::qWait wakes every 10 ms).
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The event loop's coming round, timed: the longest gap between two turns is the longest frame.
class FrameClock
{
public:
    FrameClock()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = {};
        m_last = Clock::now();
        m_tick.start();
    }
    double stopMs()
    {
        m_tick.stop();
        return std::chrono::duration<double, std::milli>(std::max(m_longest, Clock::now() - m_last)).count();
    }

private:
    QTimer m_tick;
    Clock::time_point m_last;
    Clock::duration m_longest {};
};

} // namespace

int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    korvane::app::TMainForm window({});
    if (!korvane::bench::showWindow(window))
        return 1;
    if (!window.liveView().following()) {
        std::printf("the catalogue's engine does not tell of others' changes\n");
        return 1;
    }
    Ui::TMainForm& ui = window.ui();
    const QString location = korvane::catalogue::CatalogueDatabase::defaultLocation();
    const auto other = korvane::db::open(location, korvane::db::Connection::Mode::OpenExisting);

    // One statement of the other program's, committed on its own thread; then the wait for the
    // counters to say shown.
    FrameClock frames;
    // Each change alone: the window's rest after its last reading, three times as long as the
    // reading took (LiveView), is over; the reading takes about as long as the last change took
    // to show.
    int restMs = 3000;
    auto change = [&](const char* name, const QString& sql, const QString& shown) {
        idleFor(restMs);
        std::atomic<Clock::time_point::rep> committed {0};
        frames.start();
        std::thread writer([&] {
            other->execute(sql);
            committed = Clock::now().time_since_epoch().count();
        });
        const bool came = QTest::qWaitFor([&] { return committed != 0 && ui.StatusPanel0->text() == shown; }, 60000);
        const Clock::time_point at = Clock::now();
        const double longest = frames.stopMs();
        writer.join();
        const double seconds
            = std::chrono::duration<double>(at - Clock::time_point(Clock::duration(committed.load()))).count();
        restMs = std::clamp(int(seconds * 4000), restMs, 30000);
        std::printf("%-16s %8.3f s  frame %6.3f s  %s %s\n", name, seconds, longest / 1000,
            qPrintable(came ? ui.StatusPanel0->text() : QStringLiteral("(not-shown)")),
            qPrintable(ui.StatusPanel1->text()));
        std::fflush(stdout);
    };
    auto counted = [&](int rows) { return QStringLiteral("记录总数：%1条").arg(rows); };
    const int rows = window.objects().ADOTable1->recordCount();

    // The table view, on a row in the middle.
    window.objects().ADOTable1->moveTo(rows / 2);
    window.ShowRecordNumber();
    change("live insert", QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('LIVE-1', 'L1')"),
        counted(rows + 1));
    change("live delete", QStringLiteral("DELETE FROM Component WHERE E_TYPE = 'LIVE-1'"), counted(rows));

    // The search view of code 1A: one row comes to match.
    ui.RadioButton2->setChecked(true);
    ui.EditTypeSearch->setText(QStringLiteral("1A"));
    ui.ButtonSearch->click();
    application.processEvents();
    const int found = window.objects().ADOQuery1->recordCount();
    change("live search in", QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('LIVE-2', '91A')"),
        counted(found + 1));
    change("live search out", QStringLiteral("DELETE FROM Component WHERE E_TYPE = 'LIVE-2'"), counted(found));

    // Nothing changes: what the window takes meanwhile, the focus where no cursor blinks, and how
    // often the process woke.
    ui.DBGrid1->setFocus();
    application.processEvents();
    constexpr int idleSeconds = 5;
    const double before = processorSeconds();
    const long wokeBefore = wakeups();
    idleFor(idleSeconds * 1000);
    std::printf("%-16s %8.3f s processor, %ld wakeups in %d s\n", "idle", processorSeconds() - before,
        wakeups() - wokeBefore, idleSeconds);
    return 0;
}
