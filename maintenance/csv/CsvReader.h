#pragma once

#include "core/UserFile.h"
#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvane::csv {

// A CSV file read for the columns a caller wants: its rows in those columns' order, whatever the
// order of the file's header; a column the file lacks is null in every row.
struct CsvTable
{
    exchange::Recordset recordset; // columns: the wanted ones
    std::vector<int> rowLines; // the line each row begins on, from 1
    QStringList unknownColumns; // the header's names no wanted column has, each once, in the file's order
};

// A file's fault at a line, as every message of a CSV file says it.
QString faultAtLine(const QString& fileName, int line, const QString& reason);

// Reads a CSV file as RFC 4180 has it, in UTF-8 with or without a byte-order mark; a CR, an LF
// or a CR LF ends a row, and a blank line is no row. The first row is the header: its names find
// the wanted columns in either case; the first wanted column must be there. An unquoted empty
// field is null, a quoted one an empty text. A row with more fields than the header, an unclosed
// quote, text that is not UTF-8 or holds a NUL refuse the file, naming the line. Values are not
// judged here: the caller knows its columns' limits. Throws korvane::Error.
CsvTable readCsv(const QByteArray& bytes, const std::vector<exchange::Column>& wanted);
// The same of a file, within the exchange file's limits (exchange::maxFileBytes): only a regular
// file, or with streams a FIFO or the standard input. A file that cannot be read at all throws
// korvane::UnreadableFile; one whose content is at fault korvane::Error naming it.
CsvTable readCsvFile(
    const QString& path, const std::vector<exchange::Column>& wanted, Streams streams = Streams::Refused);

namespace detail {

// The file is read a piece of this size at a time: besides the rows, reading holds about this
// much and the longest row.
inline constexpr qsizetype chunkBytes = qsizetype(1) << 20;

// The same with pieces of another size, for the tests: any size reads the same.
CsvTable readCsv(const QByteArray& bytes, const std::vector<exchange::Column>& wanted, qsizetype chunkBytes);
CsvTable readCsvFile(
    const QString& path, const std::vector<exchange::Column>& wanted, Streams streams, qsizetype chunkBytes);

} // namespace detail

} // namespace korvane::csv
