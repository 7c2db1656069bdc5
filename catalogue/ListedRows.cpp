/*
 * Hands the listed rows to a visitor in list order, by one of two routes. If the dialect gives no
 * in-order statement, each rowid gets its own lookup. Otherwise the rowids go to one statement as
 * bracketed text, a part of the list at a time, and the rows that come back are counted against
 * those asked for. A shortfall ends the call with an error naming a row.
 */
#include "catalogue/ListedRows.h"

#include "catalogue/Database.h"
#include "catalogue/RowList.h"
#include "catalogue/RowStatements.h"
#include "catalogue/Schema.h"

#include <algorithm>

namespace korvane::catalogue {

void readListedRows(db::Connection& connection, const TableDef& table, const RowList& rows,
    const std::function<void(db::Statement& row)>& visit)
{
    const db::Dialect& sql = connection.sql();
    const QString columns = readableColumns(sql, table);
    // Both routes use this: the first for every row, the second only to find which row is missing.
    db::Statement read(connection, rowByRowid(sql, table, columns));
    const QString inOrder = sql.selectInOrder(table.name, columns);
    if (inOrder.isEmpty()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            read.bindInt64(1, rows[i].rowid);
            if (!read.step())
                throw db::unreadableRow(connection, table.name, rows[i].rowid);
            visit(read);
            read.reset();
        }
        return;
    }
    db::Statement listed(connection, inOrder);
    constexpr std::size_t rowsAList = 2000;
    for (std::size_t from = 0; from < rows.size(); from += rowsAList) {
        // 4500 rows run as 0 to 2000, 2000 to 4000 and 4000 to 4500.
        const std::size_t to = std::min(rows.size(), from + rowsAList);
        QByteArray list = "{";
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                list += ',';
            list += QByteArray::number(qlonglong(rows[i].rowid));
        }
        list += '}';
        listed.bindText(1, QString::fromLatin1(list));
        std::size_t came = 0;
        while (listed.step()) {
            visit(listed);
            ++came;
        }
        listed.reset();
        // The count is compared only after the part's rows were visited, so the visitor may
        // already have seen rows when this throws.
        if (came != to - from) {
            // The row that did not come, for the message.
            std::int64_t missing = rows[from].rowid;
            for (std::size_t i = from; i < to; ++i) {
                read.bindInt64(1, rows[i].rowid);
                const bool found = read.step();
                read.reset();
                if (!found) {
                    missing = rows[i].rowid;
                    break;
                }
            }
            throw db::unreadableRow(connection, table.name, missing);
        }
    }
}

} // namespace korvane::catalogue
