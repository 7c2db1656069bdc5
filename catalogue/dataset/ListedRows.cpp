/*
 * Reads the listed rows in one of two ways, chosen by whether the dialect has a statement that
 * takes a whole list. Without one, each rowid is bound and stepped by itself; with one, the list
 * goes out in parts, and the rows that come back are matched against it to find the gaps. Either
 * way a missing row is thrown as damage or counted, as the connection decides.
 */
#include "catalogue/dataset/ListedRows.h"

#include "catalogue/dataset/RowList.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <algorithm>
#include <optional>

namespace korvane::dataset {

std::size_t readListedRows(db::Connection& connection, const db::TableDef& table, const RowList& rows,
    const std::function<void(db::Statement& row, std::size_t listed)>& visit)
{
    const db::Dialect& sql = connection.sql();
    const QString columns = readableColumns(sql, table);
    const bool missingIsDamage = connection.missingRowIsDamage();
    std::size_t passedOver = 0;
    db::Statement read(connection, rowByRowid(sql, table, columns));
    // Each row of the list in turn, its rowid after the columns.
    const QString inOrder = sql.selectInOrder(table.name, columns + QStringLiteral(", ") + sql.rowid());
    if (inOrder.isEmpty()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            read.bindInt64(1, rows[i].rowid);
            if (!read.step()) {
                if (missingIsDamage)
                    throw db::unreadableRow(connection, table.name, rows[i].rowid);
                ++passedOver;
                read.reset();
                continue;
            }
            visit(read, i);
            read.reset();
        }
        return passedOver;
    }
    // The rowid was selected after the table's columns, so its index is their number.
    const int rowidColumn = int(table.fields.size());
    db::Statement listed(connection, inOrder);
    constexpr std::size_t rowsAList = 2000;
    // 4500 rows go out as 0 to 1999, 2000 to 3999 and 4000 to 4499.
    for (std::size_t from = 0; from < rows.size(); from += rowsAList) {
        const std::size_t to = std::min(rows.size(), from + rowsAList);
        // Rowids 5, 9 and 12 are bound as the one text "{5,9,12}".
        QByteArray list = "{";
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                list += ',';
            list += QByteArray::number(qlonglong(rows[i].rowid));
        }
        list += '}';
        listed.bindText(1, QString::fromLatin1(list));
        // The rows come in the list's order: one that does not come is one the state cannot give.
        std::size_t next = from;
        std::size_t came = 0;
        std::optional<std::int64_t> missing;
        while (listed.step()) {
            const std::int64_t rowid = listed.int64(rowidColumn);
            // Moves next past listed rows that did not come, keeping the first as missing. If 5
            // and 12 come for 5, 9, 12, the second step passes 9 and visits 12 as position 2; came
            // ends at 2, so one row is absent. Gaps show only after the part's other rows were
            // visited.
            for (; next < to && rows[next].rowid != rowid; ++next)
                if (!missing)
                    missing = rows[next].rowid;
            visit(listed, next++);
            ++came;
        }
        listed.reset();
        if (came == to - from)
            continue;
        if (missingIsDamage)
            throw db::unreadableRow(connection, table.name, missing.value_or(rows[next].rowid));
        passedOver += to - from - came;
    }
    return passedOver;
}

} // namespace korvane::dataset
