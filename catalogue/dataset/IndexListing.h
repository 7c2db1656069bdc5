#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>

namespace korvane::db {
class Connection;
class Statement;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

// Whether a table's index still lists a row under its key. A dataset's order is read from the
// index; a row that the index lists and the table does not give is damage to the table's pages,
// while a row that another program deleted is gone from both.
class IndexListing
{
public:
    IndexListing(db::Connection& connection, const db::TableDef& table);
    ~IndexListing();
    IndexListing(const IndexListing&) = delete;
    IndexListing& operator=(const IndexListing&) = delete;

    // The index's columns, in its order.
    const QStringList& columns() const { return m_columns; }
    // key: a value for each of columns(), null for null. Failures of the engine are thrown.
    bool lists(std::int64_t rowid, const QVariantList& key);

private:
    db::Connection& m_connection;
    const db::TableDef& m_table;
    QStringList m_columns;
    std::map<unsigned, std::unique_ptr<db::Statement>> m_queries; // one for each set of null columns
};

} // namespace korvane::dataset
