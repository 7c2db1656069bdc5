#pragma once

#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::db {
class Connection;
class Statement;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

// What a dataset writes to its table, and the reading of a row whole that an edit starts from.
// A post writes only the columns it changed, and only while they still hold what the edit began
// with, compared byte by byte: another program's change to them is never overwritten unseen.
class RowWriter
{
public:
    using Row = std::vector<QVariant>;
    enum class Outcome { Unchanged, Written, RowGone };

    RowWriter(db::Connection& connection, const db::TableDef& table);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void close();

    // The whole row with its blobs, as the values a control edits; stored keeps them as the
    // table gave them, for the post's check. Empty when the table does not give the row.
    std::optional<Row> readWhole(std::int64_t rowid, Row& stored);
    // Returns the new row's rowid. A row the engine did not add (another program's trigger
    // dropped it) throws db::Failure of kind Dropped.
    std::int64_t insert(const Row& values);
    // original: the row as readWhole() stored it. RowGone: another program changed one of the
    // changed columns or deleted the row, and nothing was written.
    Outcome update(std::int64_t rowid, const Row& values, const Row& original);
    // shown: the row as the dataset last read it, each blob as the length of its content (the
    // cache's form). False when another program changed or deleted the row since, and nothing was
    // deleted: a delete no more loses a change unseen than a post does.
    bool remove(std::int64_t rowid, const Row& shown);
    // wholeTable: the rows are every row the table holds. Rows another program's trigger keeps
    // throw db::Failure of kind Dropped, the others deleted.
    void removeAll(std::vector<std::int64_t> rowids, bool wholeTable);

private:
    db::Connection& m_connection;
    const db::TableDef& m_table;
    std::unique_ptr<db::Statement> m_readWhole;
    std::unique_ptr<db::Statement> m_insert;
    std::unique_ptr<db::Statement> m_delete;
};

} // namespace korvane::dataset
