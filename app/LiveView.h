#pragma once

#include "catalogue/dataset/Dataset.h"
#include "core/WorkerPool.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace korvane::catalogue {
struct CatalogueObjects;
}
namespace korvane::db {
class ChangeWatch;
class Connection;
} // namespace korvane::db
namespace korvane::ui {
class DbGrid;
}

namespace korvane::app {

// Other programs' changes to the catalogue, shown as they happen: when the engine tells that
// another program may have committed one (Connection::watchChanges), the datasets the window
// shows are read again, the current row kept by its rowid and the rows in sight kept in sight.
// The component table's order is read on a thread of its own, through a connection of its own,
// and a search is then answered from it in memory, so that the window never waits for the
// reading. Nothing is touched while a row is edited or inserted, a dialog is open, or a wait for
// another program paints the window: the refresh comes once that is over.
class LiveView final : public QObject
{
    Q_OBJECT

public:
    // grids: the grids that show the datasets.
    LiveView(catalogue::CatalogueObjects& objects, std::vector<ui::DbGrid*> grids);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Whether the catalogue's engine tells of others' changes, so that they show as they happen.
    bool following() const { return m_watch != nullptr; }
    // Whether a change another program may have made waits to be shown (a row is being edited,
    // say, or the reading is under way).
    bool changePending() const { return m_heard || m_reading.has_value(); }

signals:
    // The datasets show the catalogue as another program left it; the lookup page's counters
    // and footprint are to follow.
    void refreshed();
    // The window looked whether another program changed the catalogue, whatever it found.
    void looked();

private:
    db::Connection& connection() const;
    void heard();
    bool mayRefresh() const;
    void look();
    // What was shown anew since the round began is told once.
    void endRound();
    void heardAgainLater();
    // How long the next reading waits for the last one's rest (none: it may start).
    qint64 restBeforeReading() const;
    // A dataset's order read again on the window's thread, as for a few rows; whether it was.
    bool readAgain(dataset::Dataset& data);
    // The search shown read again from the component table's snapshot, when that stands for the
    // table; whether it was.
    bool refreshSearch(std::int64_t dataVersion);
    void startReading(const dataset::Dataset::ReadStart& start);
    void readingDone();
    // Runs change (a new snapshot of data, true when taken) keeping the rows in sight of the
    // grids that show data where data still lists them.
    template <class Change> bool keepingRowsInSight(dataset::Dataset& data, Change&& change);

    catalogue::CatalogueObjects& m_objects;
    std::vector<ui::DbGrid*> m_grids;
    QTimer* m_soon; // looks once events settle
    QTimer* m_later; // looks again after what held the refresh back
    bool m_heard = false; // a change may have come that nobody looked at yet
    bool m_shownAnew = false; // in this round
    // Read on the reading thread while a reading runs, and made there when first needed.
    std::unique_ptr<db::Connection> m_reader;
    dataset::Dataset::ReadStart m_readStart;
    QElapsedTimer m_lastReading; // since the last reading began, then since it ended
    qint64 m_readingTook = 0; // ms
    std::optional<WorkerPool::Job<dataset::RowOrder>> m_reading;
    std::unique_ptr<db::ChangeWatch> m_watch;
};

} // namespace korvane::app
