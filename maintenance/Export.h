#pragma once

#include "catalogue/db/TableStream.h"
#include "maintenance/FileFormat.h"

#include <QString>
#include <memory>

namespace korvane::dataset {
class TableDataset;
}
namespace korvane::db {
class Connection;
}

namespace korvane::maintenance {

// Writes every row of the table, as it is in one state, to a file of the format its name asks for
// (formatOfName), or of the one given (see ExportTarget for what becomes of the file). A row the catalogue lists but
// cannot give fails it with the damage (db::Failure); a value the file cannot hold fails it naming the row, the column
// and why. readers: how many connections read the rows at once; 0 lets the size of the table decide.
void exportTable(dataset::TableDataset& table, const QString& fileName, int readers = 0);
void exportTable(dataset::TableDataset& table, const QString& fileName, FileFormat format, int readers = 0);

// The component table's rows in the exchange file's order from the one statement the engine
// streams, where that is faster than a snapshot (db::Connection::streamTable); null where it is not.
std::unique_ptr<db::TableStream> streamedComponents(db::Connection& connection);
// The same file as exportTable's from such a stream, without a snapshot of the table: the one
// ordered statement is all it reads.
void exportStreamed(db::Connection& connection, db::TableStream& rows, const QString& fileName, FileFormat format);

} // namespace korvane::maintenance
