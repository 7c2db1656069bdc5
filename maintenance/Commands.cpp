#include "maintenance/Commands.h"

#include "catalogue/Dataset.h"
#include "catalogue/Sqlite.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QElapsedTimer>
#include <QSaveFile>

#include <cmath>
#include <future>

namespace korvane::maintenance {

int percent(double done, double total)
{
    return total > 0 ? int(std::trunc(done * 100.0 / total)) : 0;
}

namespace {

// Groups a long command's writes into transactions so that they do not pay a disk flush per
// row; commits at intervals and whenever it is left, so rows written before a failure stay.
class WriteBatch
{
public:
    explicit WriteBatch(sqlite::Connection& connection, int intervalMs = 500)
        : m_connection(connection)
        , m_interval(intervalMs)
    {
        if (!m_connection.inTransaction()) {
            m_connection.execute("BEGIN IMMEDIATE");
            m_owner = true;
            m_clock.start();
        }
    }
    ~WriteBatch()
    {
        try {
            commit();
        } catch (...) {
            m_connection.execute("ROLLBACK");
        }
    }
    void tick()
    {
        if (m_owner && m_clock.elapsed() >= m_interval) {
            commit();
            m_connection.execute("BEGIN IMMEDIATE");
            m_owner = true;
            m_clock.restart();
        }
    }
    void commit()
    {
        if (m_owner && m_connection.inTransaction()) {
            m_owner = false;
            m_connection.execute("COMMIT");
        }
    }

private:
    sqlite::Connection& m_connection;
    int m_interval;
    bool m_owner = false;
    QElapsedTimer m_clock;
};

// A larger page cache while a long command runs, so that the pages it touches all over the file
// are written once at a commit rather than spilled and written again; the settings come back after.
class BulkCache
{
public:
    BulkCache(sqlite::Connection& connection, int mebibytes, bool mapped)
        : m_connection(connection)
        , m_cacheSize(pragma("cache_size"))
        , m_mmapSize(pragma("mmap_size"))
    {
        m_connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(mebibytes * 1024).toUtf8().constData());
        if (!mapped)
            m_connection.execute("PRAGMA mmap_size = 0");
    }
    ~BulkCache()
    {
        try {
            m_connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheSize).toUtf8().constData());
            m_connection.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(m_mmapSize).toUtf8().constData());
        } catch (const Error&) {
        }
    }
    BulkCache(const BulkCache&) = delete;
    BulkCache& operator=(const BulkCache&) = delete;

private:
    qint64 pragma(const char* name)
    {
        sqlite::Statement read = m_connection.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return read.step() ? read.int64(0) : 0;
    }

    sqlite::Connection& m_connection;
    qint64 m_cacheSize;
    qint64 m_mmapSize;
};

exchange::Value fileValue(sqlite::Statement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

} // namespace

void exportTable(catalogue::TableDataset& table, const QString& fileName)
{
    table.checkBrowseMode();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    exchange::RecordsetWriter writer(file, exchange::componentColumns());
    const int columns = table.fieldCount();
    std::vector<exchange::Value> values(static_cast<std::size_t>(columns));
    table.forEachRow([&](sqlite::Statement& row) {
        for (int i = 0; i < columns; ++i)
            values[std::size_t(i)] = fileValue(row, i);
        writer.writeRow(values);
    });
    writer.finish();
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

int importFile(catalogue::TableDataset& table, const QString& fileName, Progress& progress)
{
    int added = 0;
    try {
        // The file is read while the table gets ready to find rows by (type, marking).
        auto reading = std::async(std::launch::async, [fileName] { return exchange::readRecordsetFile(fileName); });
        try {
            table.prepareLocate();
        } catch (...) {
            reading.wait();
            throw;
        }
        const exchange::Recordset file = reading.get();
        const int total = int(file.rows.size());
        const QString keys = QStringLiteral("E_TYPE; E_MARKING");
        const auto text = [](const exchange::Value& value) { return value.value_or(QString()); };
        catalogue::ControlsDisabled quiet(table);
        // Room for a batch's pages: a spilling cache would lock other programs out of reading.
        const BulkCache cache(table.connection(), 128, true);
        WriteBatch batch(table.connection());
        try {
            for (int recNo = 1; recNo <= total; ++recNo) {
                const auto& row = file.rows[std::size_t(recNo - 1)];
                table.first();
                batch.tick();
                progress.setLabel(QStringLiteral("正在导入数据...%1").arg(recNo));
                const QVariantList key{row.size() > 0 ? text(row[0]) : QString(), row.size() > 1 ? text(row[1]) : QString()};
                if (!table.locate(keys, key)) {
                    table.append();
                    for (int i = 0; i < table.fieldCount(); ++i) {
                        if (std::size_t(i) >= row.size())
                            throw Error(QStringLiteral("The file has %1 columns; a component has %2").arg(row.size()).arg(table.fieldCount()));
                        const exchange::Value& value = row[std::size_t(i)];
                        table.fields(i).setValue(value ? QVariant(*value) : QVariant());
                    }
                    progress.rowsChanged();
                    ++added;
                }
                progress.setBar(percent(recNo, total));
                progress.repaint();
            }
            progress.setLabel(QStringLiteral("导入新数据%1条").arg(added));
            table.first();
            progress.rowsChanged();
        } catch (...) {
            // The row being appended when the failure struck is dropped; those before it stay.
            table.cancel();
            throw;
        }
        batch.commit();
    } catch (const Error& error) {
        progress.finished();
        throw ImportFailed(error.message());
    } catch (const std::exception& error) {
        progress.finished();
        throw ImportFailed(QString::fromLocal8Bit(error.what()));
    }
    progress.finished();
    return added;
}

int deleteAll(catalogue::TableDataset& table, Progress& progress)
{
    const int total = table.recordCount();
    progress.setLabel(QStringLiteral("正在清除数据..."));
    // A row that can never be deleted must not keep the command going for ever: give up after
    // a few restarts that deleted nothing.
    constexpr int restartsWithoutProgress = 3;
    int fruitless = 0;
    catalogue::ControlsDisabled quiet(table);
    // Rows go in type order, all over the file: with the pages they touch in the cache and few
    // commits, each page is written once. The file is read, not mapped, so it is not held twice.
    const BulkCache cache(table.connection(), 512, false);
    while (table.recordCount() > 0) {
        table.first();
        const int before = table.recordCount();
        try {
            WriteBatch batch(table.connection(), 10000);
            while (!table.eof()) {
                progress.setBar(percent(total - table.recordCount(), total));
                table.remove();
                progress.rowsChanged();
                progress.repaint();
                batch.tick();
            }
            batch.commit();
            progress.setLabel(QStringLiteral("数据清除完成！"));
        } catch (const std::exception&) {
            table.close();
            table.open();
            fruitless = table.recordCount() < before ? 0 : fruitless + 1;
            if (fruitless >= restartsWithoutProgress) {
                progress.setLabel(QStringLiteral("有%1条数据无法删除").arg(table.recordCount()));
                break;
            }
        }
    }
    progress.finished();
    return table.recordCount();
}

} // namespace korvane::maintenance
