#include "catalogue/search/SearchStatement.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

namespace korvane::search {

QString searchStatement(
    db::Connection& connection, const db::TableDef& table, const QString& columns, const QString& column)
{
    const db::Dialect& sql = connection.sql();
    const QStringList keys = db::indexColumnList(table);
    const QString probe = sql.blobInColumn(table.name, column);
    // Elsewhere than in the index's first column the look would read the whole index.
    const bool textOnly
        = probe.isEmpty() || (!keys.isEmpty() && keys.front() == column && !db::Statement(connection, probe).step());
    return textOnly ? sql.searchTextRows(table.name, columns, column, keys)
                    : sql.searchRows(table.name, columns, column, keys);
}

} // namespace korvane::search
