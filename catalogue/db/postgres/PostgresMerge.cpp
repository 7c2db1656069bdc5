#include "catalogue/db/RowsToMerge.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/TablePresence.h"
#include "catalogue/db/postgres/Postgres.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <exception>
#include <optional>

namespace korvane::postgres {

namespace {

using db::ComponentColumn;
using db::componentField;

// Whether a trigger of the table, or of a partition of it, may drop a row an INSERT adds (a
// BEFORE INSERT row trigger returns NULL for it). The table's write lock keeps triggers from being
// made meanwhile.
bool insertsMayBeDropped(Connection& connection, const QString& table)
{
    db::Statement triggers(
        connection, QStringLiteral("WITH t AS (SELECT to_regclass(lower(?)) AS id) SELECT 1 FROM pg_trigger, t "
                                   "WHERE (tgrelid = t.id OR tgrelid IN (SELECT relid FROM pg_partition_tree(t.id))) "
                                   "AND (tgtype & 7) = 7 AND tgenabled <> 'D' LIMIT 1"));
    triggers.bindText(1, table);
    return triggers.step();
}

QStringList columnNames(const db::TableDef& table)
{
    QStringList names;
    for (const db::FieldDef& field : table.fields)
        names << field.name;
    return names;
}

} // namespace

// The rows, numbered in their order, streamed into a temporary table, and one INSERT … SELECT of
// the first row of each pair the table does not hold, all in the batch's one transaction. A row
// whose values a post would refuse ends the stream there: the rows before it are merged, and when
// its pair is then in the table it is skipped as any row of a pair there already, else its failure
// is the merge's. The rows added are told once the batch has committed them.
int Connection::mergeRows(const db::TableDef& table, db::RowsToMerge& rows, db::WriteBatch& batch)
{
    const QString columns = columnNames(table).join(QStringLiteral(", "));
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
                                           .arg(table.name, typeName, markingName, pair);
    const QString returning = QStringLiteral("RETURNING %1, %2, %3").arg(sql().rowid(), typeName, markingName);
    const std::size_t total = rows.size();
    struct Added
    {
        std::int64_t rowid;
        QVariant type;
        QVariant marking;
    };
    std::vector<Added> written;
    std::exception_ptr refused;
    batch.tick();
    // A trigger that drops rows leaves them out of what the INSERT returns: where one could, the
    // rows meant to be added are counted too, in a last row of their own (this costs the merge
    // a fifth of its time, so only then).
    const bool counted = insertsMayBeDropped(*this, table.name);
    const QString merge = counted
                              ? QStringLiteral("WITH s AS (SELECT * FROM %3), added AS (INSERT INTO %1 (%2) SELECT %2 "
                                               "FROM s ORDER BY seq %4) SELECT *, NULL::bigint FROM added "
                                               "UNION ALL SELECT NULL, NULL, NULL, count(*) FROM s")
                                    .arg(table.name, columns, firstOfEachNewPair, returning)
                              : QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY seq %4")
                                    .arg(table.name, columns, firstOfEachNewPair, returning);
    execute(QStringLiteral("CREATE TEMPORARY TABLE korvane_import (LIKE %1 INCLUDING DEFAULTS) ON COMMIT DROP")
                .arg(table.name));
    execute(QStringLiteral("ALTER TABLE korvane_import DROP COLUMN %1, ADD COLUMN seq bigint").arg(sql().rowid()));
    // The merge sorts the rows twice: in memory rather than through files. And it is not compiled
    // to machine code, which the planner asks for as it overrates the anti-join (the compiling
    // took a third of the statement's time). Both settings end with the transaction.
    execute("SET LOCAL work_mem = '64MB'");
    execute("SELECT set_config('jit', 'off', true) WHERE current_setting('jit', true) IS NOT NULL");
    std::vector<QVariant> values;
    std::size_t next = 0;
    while (next < total) {
        std::optional<Error> failure;
        std::size_t stopped = total;
        {
            const auto stream = streamRows(QStringLiteral("COPY korvane_import (%1, seq) FROM STDIN").arg(columns));
            for (std::size_t i = next; i < total; ++i) {
                rows.reached(i);
                try {
                    rows.values(i, values);
                } catch (const Error& error) {
                    failure = error;
                    stopped = i;
                    break;
                }
                values.emplace_back(QString::number(i));
                stream->write(values);
                rows.passed(i);
                rows.showNow();
            }
            stream->finish();
        }
        db::Statement inserted(*this, merge);
        const std::size_t before = written.size();
        std::int64_t meant = -1;
        while (inserted.step()) {
            if (counted && !inserted.isNull(3))
                meant = inserted.int64(3);
            else
                written.push_back({inserted.int64(0), inserted.value(1), inserted.value(2)});
        }
        execute("TRUNCATE korvane_import");
        next = stopped + 1;
        if (const auto added = std::int64_t(written.size() - before); counted && added != meant) {
            refused = std::make_exception_ptr(db::changeDropped(
                *this, QCoreApplication::translate("korvane::postgres", "表 %1 中应加入 %2 行，只加入了 %3 行")
                           .arg(table.name)
                           .arg(meant)
                           .arg(added)));
            break;
        }
        if (failure) {
            db::TablePresence present(*this);
            if (!present.contains(rows.type(stopped), rows.marking(stopped))) {
                refused = std::make_exception_ptr(*failure);
                break;
            }
            rows.passed(stopped);
        }
    }
    batch.commit();
    for (const Added& row : written)
        rows.added(row.rowid, row.type, row.marking);
    if (refused)
        std::rethrow_exception(refused);
    return int(written.size());
}

} // namespace korvane::postgres
