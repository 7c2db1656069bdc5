#include "maintenance/Commands.h"

#include "catalogue/dataset/RowStatements.h"
#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "maintenance/ExportTarget.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <cmath>
#include <optional>
#include <thread>

namespace korvane::maintenance {

int percent(double done, double total)
{
    return total > 0 ? int(std::trunc(done * 100.0 / total)) : 0;
}

namespace {

// Every row in one state of the table, in the snapshot's order (the key columns byte by byte,
// then the rowid), from one statement whose rows are read as they come.
void writeStreamedRows(db::Connection& connection, const db::TableDef& table, exchange::RecordsetWriter& writer)
{
    const db::Dialect& sql = connection.sql();
    db::Transaction snapshot(connection, db::Transaction::Kind::Read);
    db::Statement rows = connection.prepareCopied(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(dataset::readableColumns(sql, table), table.name, sql.keyOrder(db::indexColumnList(table))));
    ExchangeRows written(writer);
    while (rows.step())
        written.write(rows);
    snapshot.commit();
}

// A condition that holds for the rows of the given rowids.
QString rowsAmong(const db::Connection& connection, const std::vector<std::int64_t>& rowids)
{
    QString list;
    list.reserve(qsizetype(rowids.size()) * 8);
    for (const std::int64_t rowid : rowids) {
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += QString::number(rowid);
    }
    return QStringLiteral("%1 IN (%2)").arg(connection.sql().rowid(), list);
}

// The rows of a table that meet the condition; all of them without one.
std::int64_t rowsIn(db::Connection& connection, const db::TableDef& table, const QString& condition)
{
    db::Statement count(connection,
        condition.isEmpty() ? connection.sql().countRows(table.name)
                            : QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table.name, condition));
    return count.step() ? count.int64(0) : 0;
}

int readersFor(int rows, int asked)
{
    if (asked > 0)
        return asked;
    // A small table is written before more connections could have opened.
    if (rows < 20000)
        return 1;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

} // namespace

namespace {

// An exchange file of the component table written by writeRows, replacing fileName only once
// every row is in it.
template <class WriteRows> void exportInto(const QString& fileName, const QString& catalogue, WriteRows&& writeRows)
{
    ExportTarget target(fileName, catalogue);
    try {
        exchange::RecordsetWriter writer(target.device(), exchange::componentColumns());
        writeRows(writer, target.device());
        writer.finish();
    } catch (const db::Failure&) {
        throw;
    } catch (const UnwritableValue& value) {
        target.refuse(value.message());
    } catch (const Error& error) {
        const QFileDevice& file = target.device();
        target.fail(file.error() != QFileDevice::NoError ? file.errorString() : error.message());
    }
    target.commit();
}

} // namespace

void exportTable(dataset::TableDataset& table, const QString& fileName, int readers)
{
    table.checkBrowseMode();
    db::Connection& connection = table.connection();
    exportInto(fileName, connection.path(), [&](exchange::RecordsetWriter& writer, QFileDevice& device) {
        readers = readersFor(table.recordCount(), readers);
        if (connection.streamsRows()) {
            // A server sends the rows of one ordered statement as fast as it reads them.
            writeStreamedRows(connection, table.table(), writer);
        } else if (readers > 1 && readersShareOneState(connection)) {
            writeRowsInOrder(table, device, readers);
        } else {
            ExchangeRows written(writer);
            table.forEachRow([&](db::Statement& row) { written.write(row); });
        }
    });
}

void exportStreamed(db::Connection& connection, const QString& fileName)
{
    exportInto(fileName, connection.path(), [&](exchange::RecordsetWriter& writer, QFileDevice&) {
        writeStreamedRows(connection, db::componentTable(), writer);
    });
}

int deleteAll(dataset::TableDataset& table, Progress& progress, QString* lastFailure)
{
    if (lastFailure)
        lastFailure->clear();
    const int total = table.recordCount();
    progress.setLabel(QCoreApplication::translate("korvane::maintenance", "正在清除数据..."));
    // A row that can never be deleted must not keep the command going for ever: give up after
    // a few restarts that deleted nothing.
    constexpr int restartsWithoutProgress = 3;
    // Rows deleted one statement a row each, when the snapshot may not be the whole table; after
    // a failure one at a time, so that every row before one that cannot go is deleted.
    int rowsABatch = 20000;
    int fruitless = 0;
    dataset::ControlsDisabled quiet(table);
    // A catalogue file is read, not mapped, so that its pages are not held twice.
    const auto tuning = table.connection().tuneFor(4, 0);
    while (table.recordCount() > 0) {
        table.first();
        const int before = table.recordCount();
        std::optional<db::WriteBatch> batch;
        try {
            // The catalogue is the command's alone from the first row to the commit, which then
            // waits for no reader: the rows go at once, as the bar shows them going, and while
            // the command waits to begin, other programs read on.
            batch.emplace(table.connection(), table.table().name, 10000, db::Connection::TransactionKind::WriteAlone);
            while (table.recordCount() > 0) {
                // Before the wait, the bar says what is deleted so far.
                progress.setBar(percent(total - table.recordCount(), total));
                batch->tick();
                // With the write lock held, a snapshot nobody else changed is the whole table:
                // it goes in one statement.
                const bool wholeTable = rowsABatch > 1 && table.snapshotIsCurrent();
                const int rows = wholeTable ? table.recordCount() : std::min(table.recordCount(), rowsABatch);
                std::vector<std::int64_t> taken;
                taken.reserve(std::size_t(rows));
                // The bar and the counters follow row by row; the rows go from the table after them.
                for (int i = 0; i < rows; ++i) {
                    if (i > 0)
                        progress.setBar(percent(total - table.recordCount(), total));
                    taken.push_back(table.takeFirst());
                    progress.rowsChanged();
                    progress.repaint();
                }
                // Another program's trigger may keep rows without an error: under the write lock
                // the whole table must be empty now, else the rows taken gone.
                const QString kept = wholeTable ? QString() : rowsAmong(table.connection(), taken);
                table.deleteTaken(std::move(taken), wholeTable);
                if (const std::int64_t left = rowsIn(table.connection(), table.table(), kept); left > 0)
                    throw db::changeDropped(table.connection(),
                        QCoreApplication::translate("korvane::maintenance", "表 %1 中还有 %2 行没有删除")
                            .arg(table.table().name)
                            .arg(left));
            }
            batch->commit();
            progress.setLabel(QCoreApplication::translate("korvane::maintenance", "数据清除完成！"));
        } catch (const std::exception& error) {
            const bool damaged = db::isDamage(error);
            // The window shows no reason; a caller that can (the command line) tells it.
            if (lastFailure) {
                const auto* known = dynamic_cast<const Error*>(&error);
                *lastFailure = known ? known->message() : QString::fromLocal8Bit(error.what());
            }
            // The rows deleted before the failure stay deleted, unless the catalogue is damaged.
            if (batch)
                batch->end(!damaged);
            rowsABatch = 1;
            // What is left is read again: the rows taken but not deleted come back.
            table.close();
            if (damaged) {
                // A damaged catalogue is not written any further; the command stops with the reason.
                try {
                    table.open();
                } catch (...) { }
                progress.finished();
                throw;
            }
            table.open();
            progress.rowsChanged();
            fruitless = table.recordCount() < before ? 0 : fruitless + 1;
            // Another program that held the table for the whole of the one wait is not waited
            // for again.
            if (db::isBusy(error))
                fruitless = restartsWithoutProgress;
            if (fruitless >= restartsWithoutProgress) {
                progress.setLabel(
                    QCoreApplication::translate("korvane::maintenance", "有%1条数据无法删除").arg(table.recordCount()));
                break;
            }
        }
    }
    progress.finished();
    return table.recordCount();
}

} // namespace korvane::maintenance
