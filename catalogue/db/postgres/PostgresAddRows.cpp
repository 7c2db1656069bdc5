#include "catalogue/db/RowsToAdd.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/postgres/Postgres.h"

#include <QStringList>

namespace korvane::postgres {

// The rows in one stream, which the server writes as fast as it can take them, with no statement
// or savepoint a row to hold in memory until the transaction ends; what COPY counts as added
// leaves out the rows a trigger dropped. COPY names a row it refuses only by its line, in the
// server's language, and a count short of the rows sent names none: the stream is then undone
// and the rows added again one at a time, which stops at that row as a post would.
std::int64_t Connection::addRows(const db::TableDef& table, db::RowsToAdd& rows)
{
    QStringList names;
    for (const db::FieldDef& field : table.fields)
        names << field.name;
    execute("SAVEPOINT korvane_rows");
    std::int64_t sent = 0;
    std::int64_t added = -1;
    try {
        const auto stream
            = streamRows(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table.name, names.join(QStringLiteral(", "))));
        std::vector<QVariant> values;
        while (rows.next(values)) {
            stream->write(values);
            ++sent;
        }
        added = stream->finish();
    } catch (const db::Failure& failure) {
        if (failure.kind() != db::FailureKind::Rule)
            throw;
    }
    if (added == sent) {
        execute("RELEASE SAVEPOINT korvane_rows");
        return added;
    }
    execute("ROLLBACK TO SAVEPOINT korvane_rows");
    execute("RELEASE SAVEPOINT korvane_rows");
    rows.restart();
    return db::insertEachRow(*this, table, rows);
}

} // namespace korvane::postgres
