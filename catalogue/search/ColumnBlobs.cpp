/*
 * Tries the answers that need no query first, from the engine's SQL and the table's index, and
 * runs the probe only when neither settles it.
 */
#include "catalogue/search/ColumnBlobs.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

namespace korvane::search {

ColumnBlobs lookForBlobs(db::Connection& connection, const db::TableDef& table, const QString& column)
{
    const QString probe = connection.sql().blobInColumn(table.name, column);
    if (probe.isEmpty())
        return ColumnBlobs::None;
    const QStringList keys = db::indexColumnList(table);
    if (keys.isEmpty() || keys.front() != column)
        return ColumnBlobs::Possible;
    // One step is enough: whether a row comes back is the answer.
    return db::Statement(connection, probe).step() ? ColumnBlobs::Possible : ColumnBlobs::None;
}

} // namespace korvane::search
