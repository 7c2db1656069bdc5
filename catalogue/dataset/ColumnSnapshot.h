#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::db {
class Connection;
struct TableDef;
} // namespace korvane::db

namespace korvane::search {
class LikeMatcher;
}

namespace korvane::dataset {

// One column of every row of a table as one state of it holds it, read in one pass and kept
// compactly for the searches whose rows must also match a pattern in it: each distinct value
// once, numbered, and each row's number by its rowid. A value stored as a blob is held as its
// text, as the table's snapshot holds its keys.
class ColumnSnapshot
{
public:
    // Reads the column of every row, in the caller's read transaction.
    ColumnSnapshot(db::Connection& connection, const db::TableDef& table, const QString& column);

    const QString& column() const { return m_column; }
    // By value number, whether the matcher matches the value; null never matches, as in the
    // engine, nor does the number of a row that was not read.
    std::vector<char> matching(const search::LikeMatcher& matcher) const;
    std::uint32_t valueOf(std::int64_t rowid) const;

private:
    static constexpr std::uint32_t none = 0; // null, or a row not read

    QString m_column;
    std::vector<std::string> m_values; // by number; none's is empty and unused
    // The rows' numbers in rowid order; their rowids too unless they run on without a gap from
    // m_firstRowid, as a table's rowids mostly do.
    std::vector<std::uint32_t> m_numbers;
    std::vector<std::int64_t> m_rowids;
    std::int64_t m_firstRowid = 0;
};

} // namespace korvane::dataset
