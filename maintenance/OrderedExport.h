#pragma once

#include "catalogue/dataset/RowList.h"
#include "maintenance/FileFormat.h"
#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

class QIODevice;

namespace korvane::db {
class Connection;
class Statement;
} // namespace korvane::db

namespace korvane::dataset {
class Dataset;
}

namespace korvane::maintenance {

// Writes the Component row a statement stands on (its columns in the table's order from 0) as
// a row of a file of components, each value as exchangeBytes gives it; throws as that does.
class ExchangeRows
{
public:
    explicit ExchangeRows(ComponentWriter& writer);
    void write(const db::Statement& row);

private:
    ComponentWriter& m_writer;
    std::vector<std::optional<QByteArrayView>> m_values;
    std::vector<QByteArray> m_changed; // a value each column had to be written in another form
};

// A column of a row read from the Component table as its text: null stays null. What the
// window shows; an export writes exchangeValue() instead, which refuses what a file cannot hold.
exchange::Value fileValue(db::Statement& row, int column);

// Whether several connections to the catalogue see one state of it while this connection holds a
// read transaction: a file whose readers hold writers off (not one in WAL mode, whose writers
// commit beside readers), with no transaction of this connection under way.
bool readersShareOneState(db::Connection& connection);

// Writes the rows of the Component table that the dataset lists, in its order, as exchange-file
// rows, or CSV rows (without the header), the table as it is in one state (Dataset::rowsInThisState). Rows in key order
// lie all over the file; several connections read them at once, each a slice of the order, while the rows go out in
// order with a bounded amount held in between. The caller leaves the dataset alone meanwhile. A listed row that cannot
// be read is damage (db::Failure); a value the file cannot hold throws UnwritableValue; anything else korvane::Error.
void writeRowsInOrder(dataset::Dataset& dataset, QIODevice& out, int readers, FileFormat format = FileFormat::Exchange);

} // namespace korvane::maintenance
