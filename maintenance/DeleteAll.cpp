#include "maintenance/DeleteAll.h"

#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Database.h"
#include "maintenance/Progress.h"

#include <QCoreApplication>
#include <optional>
#include <vector>

namespace korvane::maintenance {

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
                // Rows another program's trigger keeps without an error fail the delete, under the
                // write lock: the whole table must be empty now, else the rows taken gone.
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
