#pragma once

#include <QString>

namespace korvane::db {
class Connection;
struct TableDef;
} // namespace korvane::db

namespace korvane::search {

// Whether a column may hold a value stored as a blob, which the engine's LIKE does not take as
// its text unless told to.
enum class ColumnBlobs { Possible, None };

// Where the column leads the table's index, one seek there tells; elsewhere the look would read
// the whole index, and blobs stay possible. An engine whose columns of text hold only text needs
// no look. Ask it in the read transaction the search's statement then runs in, so that the answer
// still holds.
ColumnBlobs lookForBlobs(db::Connection& connection, const db::TableDef& table, const QString& column);

} // namespace korvane::search
