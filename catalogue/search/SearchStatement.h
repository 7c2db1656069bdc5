#pragma once

#include <QString>

namespace korvane::db {
class Connection;
struct TableDef;
} // namespace korvane::db

namespace korvane::search {

// The statement that lists the rows of a table whose column matches the LIKE pattern bound as its
// one parameter, the given SELECT list of each, in the table's key order. Where the column leads
// the table's index, one seek there tells whether it holds a value stored as a blob; when none,
// the engine's LIKE takes the values as they stand, without a cast of each row's. Run it in the
// read transaction this was asked in, so that the answer still holds.
QString searchStatement(
    db::Connection& connection, const db::TableDef& table, const QString& columns, const QString& column);

} // namespace korvane::search
