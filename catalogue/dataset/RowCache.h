#pragma once

#include <QVariant>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace korvane::db {
class Connection;
class Statement;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

class DamageReport;

// The values of the rows a dataset lately showed, so that painting a grid or moving through the
// rows reads each row once. A blob column is kept as the length of its content: painting a row
// never reads a picture, whose content is read from the table when it is asked for. A row the
// table cannot give reads as blank; the damage report tells whether that is damage.
class RowCache
{
public:
    using Row = std::vector<QVariant>;

    RowCache(db::Connection& connection, const db::TableDef& table, DamageReport& damage);
    ~RowCache();
    RowCache(const RowCache&) = delete;
    RowCache& operator=(const RowCache&) = delete;

    void open();
    void close();

    const Row& fetch(std::int64_t rowid);
    // The row read again from the table, as it now holds it; false when the table no longer
    // gives it, and it reads as blank.
    bool readAgain(std::int64_t rowid);
    // A row as an edit or a post has it, blobs with their content.
    void remember(std::int64_t rowid, const Row& row);
    void drop(std::int64_t rowid);
    // The row as the cache keeps it: each blob's content as its length in bytes.
    Row forCache(const Row& row) const;
    // The content of a blob column of a row, read from the table; null when it gives none.
    QVariant readBlob(std::int64_t rowid, int field);

private:
    void makeRoom();
    const Row& read(std::int64_t rowid, bool& found);

    db::Connection& m_connection;
    const db::TableDef& m_table;
    DamageReport& m_damage;
    std::unordered_map<std::int64_t, Row> m_rows;
    std::deque<std::int64_t> m_order;
    std::unique_ptr<db::Statement> m_fetch;
    std::vector<std::unique_ptr<db::Statement>> m_blobReads;
};

} // namespace korvane::dataset
