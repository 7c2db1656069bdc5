#pragma once

#include "core/Error.h"
#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvane::db {
class Connection;
struct FieldDef;
class Statement;
struct TableDef;
} // namespace korvane::db

// What another program stored in a catalogue need not fit where a command writes it: the
// one judge of such values, for export, copy and the catalogue check alike.
namespace korvane::maintenance {

enum class ValueTarget {
    ExchangeFile, // XML 1.0 in UTF-8: no NUL; text as long as its column; dates and times in ADO's form, whole seconds
    CatalogueFile, // SQLite: text in UTF-8; anything else as it stands
    Server, // PostgreSQL: typed columns; text in UTF-8 without NUL, as long as its column; real dates and times
};

// A value that cannot be written where a command writes; the message names the row, the column
// and the reason.
class UnwritableValue : public Error
{
public:
    using Error::Error;
};

// Why the value a row holds in a column (selected as Dialect::readable selects it) cannot go to
// the target as it stands; empty when it can, or when it is null.
QString valueProblem(const db::FieldDef& field, const db::Statement& row, int column, ValueTarget target);

// The row a message names, as a user finds it again: "器件 “BC847B”（代码 “1F”）", or a package
// by its name. The table's columns start at column first of the row.
QString rowName(const db::TableDef& table, const db::Statement& row, int first = 0);

// The value of column of a Component row (its columns in the table's order from 0) as an exchange
// file holds it: null stays null, a date and time in ADO's form. Throws UnwritableValue when the
// file cannot hold it.
exchange::Value exchangeValue(const db::Statement& row, int column);

// The same value as UTF-8 bytes, without a QString for a value that needs no change: valid until
// the row's next step, or until scratch changes when the value had to be changed (a date and time
// in another form). Throws UnwritableValue, with exchangeValue's message, when the file cannot
// hold the value.
std::optional<QByteArrayView> exchangeBytes(const db::Statement& row, int column, QByteArray& scratch);

// Every stored value of both tables that an export or a copy to a server would refuse, one line
// each, as the catalogue check lists them (at most limit lines, and one that says how many more).
QStringList valueProblems(db::Connection& connection, int limit = 100);

} // namespace korvane::maintenance
