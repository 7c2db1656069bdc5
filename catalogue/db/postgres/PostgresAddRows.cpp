#include "catalogue/db/RowsToAdd.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/postgres/Postgres.h"

#include <QStringList>

namespace korvane::postgres {

namespace {

// Rows given to a stream, and those the server added of them: none when it refused one.
struct Streamed
{
    std::int64_t sent = 0;
    std::int64_t added = -1;
    bool whole() const { return added == sent; }
};

// The next rows, at most most of them (all when negative), by one COPY in a savepoint of its own:
// kept when the server added every one, else undone.
Streamed streamRowsOnce(Connection& connection, const QString& copy, db::RowsToAdd& rows, std::int64_t most)
{
    connection.execute("SAVEPOINT korvane_rows");
    Streamed streamed;
    try {
        const auto stream = connection.streamRows(copy);
        std::vector<QVariant> values;
        while ((most < 0 || streamed.sent < most) && rows.next(values)) {
            stream->write(values);
            ++streamed.sent;
        }
        streamed.added = stream->finish();
    } catch (const db::Failure& failure) {
        if (failure.kind() != db::FailureKind::Rule)
            throw;
    }
    if (!streamed.whole())
        connection.execute("ROLLBACK TO SAVEPOINT korvane_rows");
    connection.execute("RELEASE SAVEPOINT korvane_rows");
    return streamed;
}

} // namespace

// The rows in one stream, which the server writes as fast as it can take them, with no statement
// or savepoint a row to hold in memory until the transaction ends; what COPY counts as added
// leaves out the rows a trigger dropped. COPY names a row it refuses only by its line, in the
// server's language, and a count short of the rows sent names none: the rows are then streamed
// again in pieces, and the piece that falls short is added a row at a time, which stops at the row
// as a post would. However far on it lies, that costs one more stream and a piece.
std::int64_t Connection::addRows(const db::TableDef& table, db::RowsToAdd& rows)
{
    QStringList names;
    for (const db::FieldDef& field : table.fields)
        names << field.name;
    const QString copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table.name, names.join(QStringLiteral(", ")));
    if (const Streamed all = streamRowsOnce(*this, copy, rows, -1); all.whole())
        return all.added;
    constexpr std::int64_t piece = 10000;
    std::int64_t given = 0;
    std::int64_t added = 0;
    for (rows.restart();;) {
        const Streamed some = streamRowsOnce(*this, copy, rows, piece);
        std::int64_t taken = some.sent;
        if (!some.whole()) {
            // The piece's rows again, from where it began.
            rows.restart();
            std::vector<QVariant> values;
            for (std::int64_t i = 0; i < given; ++i)
                rows.next(values);
            taken = db::insertEachRow(*this, table, rows, piece);
        }
        given += taken;
        added += taken;
        if (taken < piece)
            return added;
    }
}

} // namespace korvane::postgres
