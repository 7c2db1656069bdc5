#pragma once

#include <cstddef>
#include <functional>

namespace korvane::db {
class Connection;
class Statement;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

class RowList;

// Reads the rows a list names from a table, every column in the form the program stores, in the
// list's order, for a command that goes through all of them (an export, korvane-cli search); visit
// is told where in the list each row stands. The caller holds one state of the catalogue (a read
// transaction) meanwhile; a row of the list that this state cannot give is damage
// (db::unreadableRow), or where the engine's missing rows are not (Connection::missingRowIsDamage)
// a row another program deleted, passed over. Returns the number of rows passed over so. Where the
// engine reads many rows by one statement for less than a row at a time, a part of the list at a
// time.
std::size_t readListedRows(db::Connection& connection, const db::TableDef& table, const RowList& rows,
    const std::function<void(db::Statement& row, std::size_t listed)>& visit);

} // namespace korvane::dataset
