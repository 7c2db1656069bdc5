#include "catalogue/db/RowsToMerge.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/TablePresence.h"
#include "catalogue/db/sqlite/Sqlite.h"

#include <optional>

namespace korvane::sqlite {

// Each row looked for in the table itself by its index, as another program's rows since a
// snapshot was read are there too, then one prepared INSERT bound from the row's checked values.
// A hash of the keys would cost memory in proportion to the table and answer for only part of the
// rows. Both statements are prepared once the batch holds the lock.
int Connection::mergeRows(const db::TableDef& table, db::RowsToMerge& rows, db::WriteBatch& batch)
{
    const auto type = std::size_t(db::ComponentColumn::Type);
    const auto marking = std::size_t(db::ComponentColumn::Marking);
    db::TablePresence present(*this);
    std::optional<db::Statement> insert;
    std::vector<QVariant> values;
    int added = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows.reached(row);
        batch.tick();
        // The batch holds the write lock here, so what another import added is seen.
        if (!present.contains(rows.type(row), rows.marking(row))) {
            rows.values(row, values);
            if (!insert) {
                QStringList names;
                for (const db::FieldDef& field : table.fields)
                    names << field.name;
                insert.emplace(prepare(sql().insert(table.name, names)));
            }
            const std::int64_t rowid = db::insertRow(*this, *insert, table.name, values);
            rows.added(rowid, values[type], values[marking]);
            ++added;
        }
        rows.passed(row);
        rows.showNow();
    }
    return added;
}

} // namespace korvane::sqlite
