#include "catalogue/dataset/IndexListing.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

namespace korvane::dataset {

IndexListing::IndexListing(db::Connection& connection, const db::TableDef& table)
    : m_connection(connection)
    , m_table(table)
    , m_columns(db::indexColumnList(table))
{ }

IndexListing::~IndexListing() = default;

bool IndexListing::lists(std::int64_t rowid, const QVariantList& key)
{
    unsigned nulls = 0;
    for (int i = 0; i < key.size(); ++i)
        if (key[i].isNull())
            nulls |= 1u << i;
    auto& query = m_queries[nulls];
    if (!query) {
        // Found by its key in the index, whose entries hold the rowid too; the rowid compared
        // as a value keeps the engine from looking the row up in the table itself.
        const db::Dialect& sql = m_connection.sql();
        QStringList conditions;
        for (int i = 0; i < m_columns.size(); ++i)
            conditions << ((nulls & (1u << i)) ? QStringLiteral("%1 IS NULL").arg(m_columns[i])
                                               : QStringLiteral("%1 = %2").arg(
                                                   sql.bytewise(m_columns[i]), sql.bytewise(QStringLiteral("?"))));
        conditions << QStringLiteral("+%1 = ?").arg(sql.rowid());
        query = std::make_unique<db::Statement>(m_connection,
            QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_table.name, conditions.join(QStringLiteral(" AND "))));
    }
    int index = 1;
    for (const QVariant& value : key)
        if (!value.isNull())
            query->bindText(index++, value.toString());
    query->bindInt64(index, rowid);
    bool found = false;
    try {
        found = query->step();
    } catch (...) {
        query->reset();
        throw;
    }
    query->reset();
    return found;
}

} // namespace korvane::dataset
