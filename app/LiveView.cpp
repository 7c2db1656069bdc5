#include "app/LiveView.h"

#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/Wait.h"
#include "ui/DbGrid.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace korvane::app {

namespace {

// How long a refresh that something held back waits before it looks again.
constexpr int heldBackMs = 250;
// While another program goes on changing the table (an import), the readings of its order leave
// it this many times as long without one: the read lock they take holds its commits off.
constexpr int restPerReading = 3;

// The connection asked without waiting for another program (setBusyTimeout(0)) while it lives: a
// program that holds the catalogue makes the refresh come later rather than hold the window.
class NoWait
{
public:
    explicit NoWait(db::Connection& connection)
        : m_connection(connection)
        , m_limit(connection.busyTimeout())
    {
        m_connection.setBusyTimeout(0);
    }
    ~NoWait()
    {
        try {
            m_connection.setBusyTimeout(m_limit);
        } catch (...) { }
    }
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    db::Connection& m_connection;
    int m_limit;
};

bool isBusy(const std::exception& error)
{
    return db::isBusy(error);
}

} // namespace

LiveView::LiveView(catalogue::CatalogueObjects& objects, std::vector<ui::DbGrid*> grids)
    : m_objects(objects)
    , m_grids(std::move(grids))
    , m_soon(new QTimer(this))
    , m_later(new QTimer(this))
{
    m_soon->setSingleShot(true);
    m_soon->setInterval(0);
    m_later->setSingleShot(true);
    connect(m_soon, &QTimer::timeout, this, &LiveView::look);
    connect(m_later, &QTimer::timeout, this, &LiveView::look);
    // A row that was being edited is posted or cancelled: what waited for it comes now.
    for (dataset::DataSource* source : {m_objects.DataSource1.get(), m_objects.DataSource2.get()})
        connect(source, &dataset::DataSource::stateChanged, this, [this] {
            if (m_heard)
                m_soon->start();
        });
    m_watch = connection().watchChanges([this] { heard(); });
}

LiveView::~LiveView()
{
    m_watch.reset();
    // A reading under way ends before its connection goes.
    m_reading.reset();
}

db::Connection& LiveView::connection() const
{
    return m_objects.ADOConnection1->connection();
}

void LiveView::heard()
{
    m_heard = true;
    m_soon->start();
}

bool LiveView::mayRefresh() const
{
    // A wait for another program paints the window from inside a call of the engine's, and a
    // dialog may be asking about the current row (a delete's confirmation).
    if (db::insideWait() || QApplication::activeModalWidget() || connection().inTransaction())
        return false;
    for (const dataset::DataSource* source : {m_objects.DataSource1.get(), m_objects.DataSource2.get()})
        if (const dataset::Dataset* data = source->dataSet(); data && data->isEditing())
            return false;
    return true;
}

template <class Change> bool LiveView::keepingRowsInSight(dataset::Dataset& data, Change&& change)
{
    struct InSight
    {
        ui::DbGrid* grid;
        int top;
        std::int64_t rowid;
    };
    std::vector<InSight> kept;
    for (ui::DbGrid* grid : m_grids) {
        const int top = grid->isVisible() ? grid->firstVisibleRow() : -1;
        if (grid->dataSource()->dataSet() == &data && top >= 0 && std::size_t(top) < data.rows().size())
            kept.push_back({grid, top, data.rows()[std::size_t(top)].rowid});
    }
    if (!change())
        return false;
    for (const InSight& shown : kept) {
        const auto now = data.rows().find(shown.rowid);
        shown.grid->setFirstVisibleRow(now ? int(*now) : shown.top);
    }
    return true;
}

void LiveView::look()
{
    // A reading under way looks again when it is done.
    if (m_reading)
        return;
    if (!mayRefresh()) {
        m_later->start(heldBackMs);
        return;
    }
    m_heard = false;
    try {
        const std::optional<std::int64_t> version = connection().dataVersionNow();
        if (!version) {
            heardAgainLater();
            return;
        }
        // A few rows: read at once.
        dataset::TableDataset& packages = *m_objects.ADOTable2;
        if (packages.changedByOthers(*version) && readAgain(packages))
            m_shownAnew = true;
        dataset::TableDataset& components = *m_objects.ADOTable1;
        if (components.changedByOthers(*version)) {
            if (const qint64 rest = restBeforeReading(); rest > 0) {
                m_heard = true;
                m_later->start(int(rest));
            } else {
                startReading(components.readStart(*version));
                return;
            }
        } else if (refreshSearch(*version))
            m_shownAnew = true;
    } catch (const std::exception& error) {
        // Another program holds the catalogue: later. Any other failure shows when the user next
        // reads the catalogue; here it only stops this refresh.
        if (isBusy(error))
            heardAgainLater();
    }
    endRound();
}

void LiveView::endRound()
{
    emit looked();
    if (std::exchange(m_shownAnew, false))
        emit refreshed();
}

void LiveView::heardAgainLater()
{
    m_heard = true;
    m_later->start(heldBackMs);
}

qint64 LiveView::restBeforeReading() const
{
    if (!m_lastReading.isValid())
        return 0;
    return m_readingTook * restPerReading - m_lastReading.elapsed();
}

bool LiveView::readAgain(dataset::Dataset& data)
{
    return keepingRowsInSight(data, [&] {
        // The controls hear of the new rows once the connection waits again as it did.
        const dataset::ControlsDisabled held(data);
        const NoWait noWait(connection());
        return data.readAgain();
    });
}

bool LiveView::refreshSearch(std::int64_t dataVersion)
{
    dataset::QueryDataset& search = *m_objects.ADOQuery1;
    if (m_objects.DataSource1->dataSet() != &search || !search.changedByOthers(dataVersion))
        return false;
    // Only from the table's snapshot in memory: the engine's search of every row would hold the window.
    if (!m_objects.ADOTable1->snapshotIsCurrentAt(dataVersion))
        return false;
    return readAgain(search);
}

void LiveView::startReading(const dataset::Dataset::ReadStart& start)
{
    m_readStart = start;
    m_lastReading.start();
    const QString location = connection().path();
    m_reading.emplace(
        WorkerPool::shared().run([this, location, read = m_objects.ADOTable1->orderReader(), reader = &m_reader]() {
            // Told whatever comes of it: the window's thread takes the order or the failure.
            const auto tell = qScopeGuard(
                [this] { QMetaObject::invokeMethod(this, &LiveView::readingDone, Qt::QueuedConnection); });
            // Opened as the window's connection is, which looks at nothing that another program
            // may be holding; then a program that holds the catalogue makes the reading come again
            // later, rather than hold it (and the window's closing) up.
            if (!*reader) {
                *reader = db::open(location, db::Connection::Mode::OpenExisting);
                (*reader)->setBusyTimeout(0);
            }
            return read(**reader);
        }));
}

void LiveView::readingDone()
{
    std::optional<dataset::RowOrder> order;
    try {
        order = m_reading->result();
    } catch (const std::exception& error) {
        if (isBusy(error))
            m_heard = true;
    }
    m_reading.reset();
    m_readingTook = m_lastReading.restart();
    if (order && !mayRefresh()) {
        // Read again once the row is posted, or the wait over: the table may change meanwhile.
        m_heard = true;
    } else if (order) {
        dataset::TableDataset& components = *m_objects.ADOTable1;
        // Not taken when this program wrote to the table meanwhile: the order may lack it.
        if (keepingRowsInSight(components, [&] { return components.takeOrder(std::move(*order), m_readStart); })) {
            m_shownAnew = true;
            try {
                if (const std::optional<std::int64_t> version = connection().dataVersionNow())
                    refreshSearch(*version);
                else
                    m_heard = true;
            } catch (const std::exception& error) {
                if (isBusy(error))
                    m_heard = true;
            }
        } else {
            m_heard = true;
        }
    }
    endRound();
    if (m_heard)
        m_later->start(heldBackMs);
}

} // namespace korvane::app
