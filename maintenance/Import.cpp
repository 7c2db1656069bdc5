#include "catalogue/dataset/RowWriter.h"
#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "core/FileName.h"
#include "maintenance/Commands.h"
#include "maintenance/ImportedValue.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>

// Merging an exchange file into the component table: a row whose (type, marking) is not there yet
// is added, the first of each pair in the file's order. On a server the file's rows go to a
// temporary table in one stream and are merged by one statement; on a file, without round trips,
// each row is looked for in the table by its index and added by one prepared INSERT. Either way
// under the table's write lock, so that a pair another program adds meanwhile is not added twice.
namespace korvane::maintenance {

namespace {

using db::ComponentColumn;
using db::componentField;
using Values = std::vector<QVariant>;

// Whether the component table holds a (type, marking) pair, as it stands now: another program
// may have added it since the dataset read its order. Null counts as the empty text, as in Locate.
class TablePresence
{
public:
    explicit TablePresence(db::Connection& connection)
        : m_connection(connection)
    { }

    // The texts as their UTF-8 bytes, which the query takes as they are.
    bool contains(QByteArrayView type, QByteArrayView marking)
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
            query = std::make_unique<db::Statement>(
                m_connection, QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 LIMIT 1")
                                  .arg(db::componentTable().name, condition(ComponentColumn::Type, type.isEmpty()),
                                      condition(ComponentColumn::Marking, marking.isEmpty())));
        }
        int index = 1;
        if (!type.isEmpty())
            query->bindUtf8(index++, type);
        if (!marking.isEmpty())
            query->bindUtf8(index, marking);
        const bool found = query->step();
        query->reset();
        return found;
    }

private:
    db::Connection& m_connection;
    std::unique_ptr<db::Statement> m_queries[4];
};

// Rows a failed command had written and then lost to a rollback must not stay in the snapshot.
void rereadAfterLoss(dataset::TableDataset& table, const db::WriteBatch& batch) noexcept
{
    if (!batch.lostWork())
        return;
    try {
        table.close();
        table.open();
    } catch (...) { }
}

QByteArrayView text(const exchange::Row& row, std::size_t column)
{
    return row.utf8(column).value_or(QByteArrayView());
}

// What one row of the file adds: its values as a post checks and stores them. The failure a
// post of it would give is thrown.
void checkRow(dataset::TableDataset& table, const exchange::Row& row, const QString& fileName, Values& values)
{
    const int columns = table.fieldCount();
    if (row.size() < std::size_t(columns))
        throw Error(QCoreApplication::translate("korvane::maintenance", "文件 %1 只有 %2 列，而一条器件记录有 %3 列")
                        .arg(shownFileName(fileName))
                        .arg(row.size())
                        .arg(columns));
    values.resize(std::size_t(columns));
    for (int i = 0; i < columns; ++i)
        values[std::size_t(i)] = importedValue(table.fields(i), row.utf8(std::size_t(i)));
}

// "正在导入数据..." and the number of the row; translated once, not once a row.
QString importingLabel()
{
    return QCoreApplication::translate("korvane::maintenance", "正在导入数据...%1");
}

QStringList columnNames(const db::TableDef& table)
{
    QStringList names;
    for (const db::FieldDef& field : table.fields)
        names << field.name;
    return names;
}

// The merge on a file: each row looked for in the table itself by its index, as another
// program's rows since the open are there too, then one prepared INSERT bound from the row's
// checked values; the new row joins the end of the snapshot as a posted one does. The snapshot's
// own key hash would cost memory in proportion to the table and answer for only part of the rows.
int mergeRowByRow(dataset::TableDataset& table, const exchange::Recordset& file, const QString& fileName,
    Progress& progress, db::WriteBatch& batch)
{
    const int total = int(file.rows.size());
    const auto type = std::size_t(ComponentColumn::Type);
    const auto marking = std::size_t(ComponentColumn::Marking);
    const QString importing = importingLabel();
    TablePresence present(table.connection());
    dataset::RowWriter writer(table.connection(), table.table());
    Values values;
    int added = 0;
    for (int recNo = 1; recNo <= total; ++recNo) {
        const exchange::Row row = file.rows[std::size_t(recNo - 1)];
        progress.setLabel(importing.arg(recNo));
        batch.tick();
        // The batch holds the write lock here, so what another import added is seen.
        if (!present.contains(text(row, type), text(row, marking))) {
            checkRow(table, row, fileName, values);
            const std::int64_t rowid = writer.insert(values);
            table.appendWritten(rowid, [&](int field) { return values[std::size_t(field)]; });
            progress.rowsChanged();
            ++added;
        }
        progress.setBar(percent(recNo, total));
        progress.repaint();
    }
    return added;
}

// Whether a trigger of the table, or of a partition of it, may drop a row an INSERT adds (a
// BEFORE INSERT row trigger returns NULL for it). The table's write lock keeps triggers from being
// made meanwhile.
bool insertsMayBeDropped(db::Connection& connection, const QString& table)
{
    db::Statement triggers(
        connection, QStringLiteral("WITH t AS (SELECT to_regclass(lower(?)) AS id) SELECT 1 FROM pg_trigger, t "
                                   "WHERE (tgrelid = t.id OR tgrelid IN (SELECT relid FROM pg_partition_tree(t.id))) "
                                   "AND (tgtype & 7) = 7 AND tgenabled <> 'D' LIMIT 1"));
    triggers.bindText(1, table);
    return triggers.step();
}

// The merge on a server: the file's rows, numbered in its order, streamed into a temporary table,
// and one INSERT … SELECT of the first row of each pair the table does not hold. A row whose
// values a post would refuse ends the stream there: the rows before it are merged, and when its
// pair is then in the table it is skipped as any row of a pair there already, else its failure
// is the import's.
int mergeOnServer(dataset::TableDataset& table, const exchange::Recordset& file, const QString& fileName,
    Progress& progress, db::WriteBatch& batch, std::exception_ptr& refused)
{
    const db::TableDef& def = table.table();
    db::Connection& connection = table.connection();
    const QString columns = columnNames(def).join(QStringLiteral(", "));
    const QString& typeName = componentField(ComponentColumn::Type).name;
    const QString& markingName = componentField(ComponentColumn::Marking).name;
    const QString pair = QStringLiteral("coalesce(%1, ''), coalesce(%2, '')").arg(typeName, markingName);
    // Null and the empty text are one key, as in Locate; the plain equality first, which the
    // index answers, and the comparison through coalesce only for a row with an empty key.
    const QString firstOfEachNewPair = QStringLiteral(
        "(SELECT DISTINCT ON (%4) * FROM korvane_import ORDER BY %4, seq) s "
        "WHERE NOT EXISTS (SELECT 1 FROM %1 c WHERE c.%2 = s.%2 AND c.%3 = s.%3) "
        "AND ((coalesce(s.%2, '') <> '' AND coalesce(s.%3, '') <> '') OR NOT EXISTS (SELECT 1 FROM %1 c "
        "WHERE coalesce(c.%2, '') = coalesce(s.%2, '') AND coalesce(c.%3, '') = coalesce(s.%3, '')))")
                                           .arg(def.name, typeName, markingName, pair);
    const QString returning
        = QStringLiteral("RETURNING %1, %2, %3").arg(connection.sql().rowid(), typeName, markingName);
    const int total = int(file.rows.size());
    const int typeColumn = int(ComponentColumn::Type);
    const int markingColumn = int(ComponentColumn::Marking);
    struct Added
    {
        std::int64_t rowid;
        QVariant type;
        QVariant marking;
    };
    std::vector<Added> written;
    const QString importing = importingLabel();
    batch.tick();
    // A trigger that drops rows leaves them out of what the INSERT returns: where one could, the
    // rows meant to be added are counted too, in a last row of their own (this costs the merge
    // a fifth of its time, so only then).
    const bool counted = insertsMayBeDropped(connection, def.name);
    const QString merge = counted
                              ? QStringLiteral("WITH s AS (SELECT * FROM %3), added AS (INSERT INTO %1 (%2) SELECT %2 "
                                               "FROM s ORDER BY seq %4) SELECT *, NULL::bigint FROM added "
                                               "UNION ALL SELECT NULL, NULL, NULL, count(*) FROM s")
                                    .arg(def.name, columns, firstOfEachNewPair, returning)
                              : QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY seq %4")
                                    .arg(def.name, columns, firstOfEachNewPair, returning);
    connection.execute(
        QStringLiteral("CREATE TEMPORARY TABLE korvane_import (LIKE %1 INCLUDING DEFAULTS) ON COMMIT DROP")
            .arg(def.name));
    connection.execute(QStringLiteral("ALTER TABLE korvane_import DROP COLUMN %1, ADD COLUMN seq bigint")
                           .arg(connection.sql().rowid()));
    // The merge sorts the file's rows twice: in memory rather than through files. And it is not
    // compiled to machine code, which the planner asks for as it overrates the anti-join (the
    // compiling took a third of the statement's time). Both settings end with the transaction.
    connection.execute("SET LOCAL work_mem = '64MB'");
    connection.execute("SELECT set_config('jit', 'off', true) WHERE current_setting('jit', true) IS NOT NULL");
    Values values;
    int next = 0;
    while (next < total) {
        std::optional<Error> failure;
        int stopped = total;
        {
            const auto stream
                = connection.streamRows(QStringLiteral("COPY korvane_import (%1, seq) FROM STDIN").arg(columns));
            for (int i = next; i < total; ++i) {
                progress.setLabel(importing.arg(i + 1));
                try {
                    checkRow(table, file.rows[std::size_t(i)], fileName, values);
                } catch (const Error& error) {
                    failure = error;
                    stopped = i;
                    break;
                }
                values.emplace_back(QString::number(i));
                stream->write(values);
                progress.setBar(percent(i + 1, total));
                progress.repaint();
            }
            stream->finish();
        }
        db::Statement inserted(connection, merge);
        const std::size_t before = written.size();
        std::int64_t meant = -1;
        while (inserted.step()) {
            if (counted && !inserted.isNull(3))
                meant = inserted.int64(3);
            else
                written.push_back({inserted.int64(0), inserted.value(1), inserted.value(2)});
        }
        connection.execute("TRUNCATE korvane_import");
        next = stopped + 1;
        if (const auto added = std::int64_t(written.size() - before); counted && added != meant) {
            refused = std::make_exception_ptr(db::changeDropped(
                connection, QCoreApplication::translate("korvane::maintenance", "表 %1 中应加入 %2 行，只加入了 %3 行")
                                .arg(def.name)
                                .arg(meant)
                                .arg(added)));
            break;
        }
        if (failure) {
            const exchange::Row row = file.rows[std::size_t(stopped)];
            TablePresence present(connection);
            if (!present.contains(text(row, std::size_t(typeColumn)), text(row, std::size_t(markingColumn)))) {
                refused = std::make_exception_ptr(*failure);
                break;
            }
            progress.setBar(percent(next, total));
        }
    }
    batch.commit();
    // The rows are in the catalogue for good: they join the snapshot, the counters following.
    for (const Added& row : written) {
        table.appendWritten(row.rowid, [&](int field) {
            return field == typeColumn ? row.type : field == markingColumn ? row.marking : QVariant();
        });
        progress.rowsChanged();
    }
    return int(written.size());
}

} // namespace

namespace {

// What a failure of an import is to the caller: ImportFailed, with whose fault it was.
ImportFailed importFailure(const std::exception_ptr& failure, const QString& fileName)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ImportFailed& known) {
        return known;
    } catch (const Error& error) {
        const auto* engine = dynamic_cast<const db::Failure*>(&error);
        const ImportFailed::Cause cause = dynamic_cast<const UnreadableFile*>(&error) ? ImportFailed::Cause::File
                                          : engine && engine->kind() != db::FailureKind::Rule
                                              ? ImportFailed::Cause::Catalogue
                                              : ImportFailed::Cause::Content;
        return ImportFailed(error.message(), db::isDamage(error) || db::isBusy(error) || db::isDropped(error), cause);
    } catch (const std::bad_alloc&) {
        return ImportFailed(QCoreApplication::translate("korvane::maintenance", "内存不足，无法导入文件 %1")
                                .arg(shownFileName(fileName)),
            false, ImportFailed::Cause::Other);
    } catch (const std::exception& error) {
        return ImportFailed(QString::fromLocal8Bit(error.what()), false, ImportFailed::Cause::Other);
    }
}

} // namespace

exchange::Recordset readImportFile(const QString& fileName, Streams streams)
{
    try {
        return exchange::readRecordsetFile(fileName, exchange::maxFileBytes, streams);
    } catch (...) {
        throw importFailure(std::current_exception(), fileName);
    }
}

int importRows(
    dataset::TableDataset& table, const exchange::Recordset& file, const QString& fileName, Progress& progress)
{
    int added = 0;
    try {
        const bool stream = table.connection().streamsRows();
        table.checkBrowseMode();
        dataset::ControlsDisabled quiet(table);
        // Room for a batch's pages: a spilling cache would lock other programs out of reading.
        const auto tuning = table.connection().tuneFor(32, 0);
        db::WriteBatch batch(table.connection(), table.table().name);
        table.reserveAppends(file.rows.size());
        try {
            std::exception_ptr refused;
            if (file.rows.empty())
                added = 0;
            else if (stream)
                added = mergeOnServer(table, file, fileName, progress, batch, refused);
            else
                added = mergeRowByRow(table, file, fileName, progress, batch);
            table.first();
            batch.commit();
            if (refused)
                std::rethrow_exception(refused);
            // Said only once the rows are in the catalogue for good.
            progress.setLabel(QCoreApplication::translate("korvane::maintenance", "导入新数据%1条").arg(added));
            progress.rowsChanged();
        } catch (const std::exception& error) {
            // The row being appended when the failure struck is dropped; those before it stay,
            // unless the catalogue is damaged, which is written no further.
            table.cancel();
            batch.end(!db::isDamage(error));
            rereadAfterLoss(table, batch);
            table.first();
            throw;
        }
    } catch (...) {
        progress.finished();
        throw importFailure(std::current_exception(), fileName);
    }
    progress.finished();
    return added;
}

int importFile(dataset::TableDataset& table, const QString& fileName, Progress& progress, Streams streams)
{
    exchange::Recordset file;
    try {
        file = readImportFile(fileName, streams);
    } catch (...) {
        progress.finished();
        throw;
    }
    return importRows(table, file, fileName, progress);
}

} // namespace korvane::maintenance
