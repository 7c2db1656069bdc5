#pragma once

#include <functional>

namespace korvane::db {
class Connection;
class Statement;
} // namespace korvane::db

namespace korvane::catalogue {

struct TableDef;
class RowList;

// Reads the rows a list names from a table, every column in the form the program stores, in the
// list's order, for a command that goes through all of them (an export, korvane-cli search). The
// caller holds one state of the catalogue (a read transaction) meanwhile; a row of the list that
// this state cannot give is damage (db::unreadableRow). Where the engine reads many rows by one
// statement for less than a row at a time, a part of the list at a time.
void readListedRows(db::Connection& connection, const TableDef& table, const RowList& rows,
    const std::function<void(db::Statement& row)>& visit);

} // namespace korvane::catalogue
