#include "maintenance/Commands.h"

#include "catalogue/Database.h"
#include "catalogue/FileName.h"
#include "catalogue/Schema.h"
#include "catalogue/TableDataset.h"
#include "catalogue/WorkerPool.h"
#include "maintenance/ExportTarget.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <thread>

namespace korvane::maintenance {

int percent(double done, double total)
{
    return total > 0 ? int(std::trunc(done * 100.0 / total)) : 0;
}

namespace {

using catalogue::ComponentColumn;
using catalogue::componentField;

// Whether the component table holds a (type, marking) pair, as it stands now: another program
// may have added it since the dataset read its order. Null counts as the empty text, as in Locate.
class TablePresence
{
public:
    explicit TablePresence(db::Connection& connection)
        : m_connection(connection)
    { }

    bool contains(const QString& type, const QString& marking)
    {
        const int variant = (type.isEmpty() ? 1 : 0) | (marking.isEmpty() ? 2 : 0);
        auto& query = m_queries[variant];
        if (!query) {
            const QString parameter = m_connection.sql().bytewise(QStringLiteral("?"));
            const auto condition = [&](ComponentColumn column, bool empty) {
                const QString& name = componentField(column).name;
                return empty ? QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(name)
                             : QStringLiteral("%1 = %2").arg(name, parameter);
            };
            query = std::make_unique<db::Statement>(m_connection,
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 LIMIT 1")
                    .arg(catalogue::componentTable().name, condition(ComponentColumn::Type, type.isEmpty()),
                        condition(ComponentColumn::Marking, marking.isEmpty())));
        }
        int index = 1;
        if (!type.isEmpty())
            query->bindText(index++, type);
        if (!marking.isEmpty())
            query->bindText(index, marking);
        const bool found = query->step();
        query->reset();
        return found;
    }

private:
    db::Connection& m_connection;
    std::unique_ptr<db::Statement> m_queries[4];
};

// Rows a failed command had written and then lost to a rollback must not stay in the snapshot.
void rereadAfterLoss(catalogue::TableDataset& table, const db::WriteBatch& batch) noexcept
{
    if (!batch.lostWork())
        return;
    try {
        table.close();
        table.open();
    } catch (...) { }
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(absoluteFileName(path));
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

void exportTable(catalogue::TableDataset& table, const QString& fileName, int readers)
{
    table.checkBrowseMode();
    ExportTarget target(fileName, table.connection().path());
    try {
        exchange::RecordsetWriter writer(target.device(), exchange::componentColumns());
        readers = readersFor(table.recordCount(), readers);
        if (readers > 1 && readersShareOneState(table.connection())) {
            writeRowsInOrder(table, target.device(), readers);
        } else {
            const int columns = table.fieldCount();
            std::vector<exchange::Value> values(static_cast<std::size_t>(columns));
            table.forEachRow([&](db::Statement& row) {
                for (int i = 0; i < columns; ++i)
                    values[std::size_t(i)] = exchangeValue(row, i);
                writer.writeRow(values);
            });
        }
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

int importFile(catalogue::TableDataset& table, const QString& fileName, Progress& progress, Streams streams)
{
    int added = 0;
    try {
        // The file is read while the table gets ready to find rows by (type, marking); a failure
        // of either waits for the reading to end.
        auto reading = WorkerPool::shared().run(
            [fileName, streams] { return exchange::readRecordsetFile(fileName, exchange::maxFileBytes, streams); });
        table.prepareLocate();
        const exchange::Recordset file = reading.result();
        const int total = int(file.rows.size());
        const auto type = std::size_t(ComponentColumn::Type);
        const auto marking = std::size_t(ComponentColumn::Marking);
        const QString keys = componentField(ComponentColumn::Type).name + QStringLiteral("; ")
                             + componentField(ComponentColumn::Marking).name;
        const auto text = [](const exchange::Value& value) { return value.value_or(QString()); };
        catalogue::ControlsDisabled quiet(table);
        // Room for a batch's pages: a spilling cache would lock other programs out of reading.
        const auto tuning = table.connection().tuneFor(32, 0);
        TablePresence present(table.connection());
        db::WriteBatch batch(table.connection(), table.table().name);
        try {
            for (int recNo = 1; recNo <= total; ++recNo) {
                const auto& row = file.rows[std::size_t(recNo - 1)];
                table.first();
                progress.setLabel(QCoreApplication::translate("korvane::maintenance", "正在导入数据...%1").arg(recNo));
                batch.tick();
                const QString typeText = row.size() > type ? text(row[type]) : QString();
                const QString markingText = row.size() > marking ? text(row[marking]) : QString();
                // The batch holds the write lock here, so what another import added is seen.
                if (!table.locate(keys, {typeText, markingText}) && !present.contains(typeText, markingText)) {
                    table.append();
                    for (int i = 0; i < table.fieldCount(); ++i) {
                        if (std::size_t(i) >= row.size())
                            throw Error(QCoreApplication::translate(
                                "korvane::maintenance", "文件 %1 只有 %2 列，而一条器件记录有 %3 列")
                                            .arg(shown(fileName))
                                            .arg(row.size())
                                            .arg(table.fieldCount()));
                        const exchange::Value& value = row[std::size_t(i)];
                        table.fields(i).setValue(value ? QVariant(*value) : QVariant());
                    }
                    progress.rowsChanged();
                    ++added;
                }
                progress.setBar(percent(recNo, total));
                progress.repaint();
            }
            table.first();
            batch.commit();
            // Said only once the rows are in the catalogue for good.
            progress.setLabel(QCoreApplication::translate("korvane::maintenance", "导入新数据%1条").arg(added));
            progress.rowsChanged();
        } catch (const std::exception& error) {
            // The row being appended when the failure struck is dropped; those before it stay,
            // unless the catalogue is damaged, which is written no further.
            table.cancel();
            batch.end(!db::isDamage(error));
            rereadAfterLoss(table, batch);
            throw;
        }
    } catch (const Error& error) {
        progress.finished();
        const auto* failure = dynamic_cast<const db::Failure*>(&error);
        const ImportFailed::Cause cause = dynamic_cast<const UnreadableFile*>(&error) ? ImportFailed::Cause::File
                                          : failure && failure->kind() != db::FailureKind::Rule
                                              ? ImportFailed::Cause::Catalogue
                                              : ImportFailed::Cause::Content;
        throw ImportFailed(error.message(), db::isDamage(error) || db::isBusy(error), cause);
    } catch (const std::bad_alloc&) {
        progress.finished();
        throw ImportFailed(
            QCoreApplication::translate("korvane::maintenance", "内存不足，无法导入文件 %1").arg(shown(fileName)),
            false, ImportFailed::Cause::Other);
    } catch (const std::exception& error) {
        progress.finished();
        throw ImportFailed(QString::fromLocal8Bit(error.what()), false, ImportFailed::Cause::Other);
    }
    progress.finished();
    return added;
}

int deleteAll(catalogue::TableDataset& table, Progress& progress, QString* lastFailure)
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
    catalogue::ControlsDisabled quiet(table);
    // A catalogue file is read, not mapped, so that its pages are not held twice.
    const auto tuning = table.connection().tuneFor(4, 0);
    while (table.recordCount() > 0) {
        table.first();
        const int before = table.recordCount();
        std::optional<db::WriteBatch> batch;
        try {
            batch.emplace(table.connection(), table.table().name, 10000);
            while (table.recordCount() > 0) {
                batch->tick();
                // With the write lock held, a snapshot nobody else changed is the whole table:
                // it goes in one statement.
                const bool wholeTable = rowsABatch > 1 && table.snapshotIsCurrent();
                const int rows = wholeTable ? table.recordCount() : std::min(table.recordCount(), rowsABatch);
                std::vector<std::int64_t> taken;
                taken.reserve(std::size_t(rows));
                // The bar and the counters follow row by row; the rows go from the table after them.
                for (int i = 0; i < rows; ++i) {
                    progress.setBar(percent(total - table.recordCount(), total));
                    taken.push_back(table.takeFirst());
                    progress.rowsChanged();
                    progress.repaint();
                }
                table.deleteTaken(std::move(taken), wholeTable);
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
