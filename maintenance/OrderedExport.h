#pragma once

#include "catalogue/RowList.h"
#include "maintenance/exchange/Recordset.h"

class QIODevice;

namespace korvane::db {
class Connection;
class Statement;
} // namespace korvane::db

namespace korvane::maintenance {

// A column of a row read from the Component table as an exchange file holds it: null stays null.
exchange::Value fileValue(db::Statement& row, int column);

// Writes the rows of the Component table that the snapshot lists, in its order, as exchange-file
// rows. Rows in key order lie all over the file; several connections read them at once, each a
// slice of the order, in one state of the file, while the rows go out in order with a bounded
// amount held in between. The caller holds no transaction of its own and leaves the snapshot
// alone meanwhile; rows gone since it was read are left out. Throws korvane::Error.
void writeRowsInOrder(db::Connection& connection, const catalogue::RowList& rows, QIODevice& out, int readers);

} // namespace korvane::maintenance
