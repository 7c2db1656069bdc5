#pragma once

#include "core/Error.h"
#include "core/UserFile.h"
#include "maintenance/FileFormat.h"
#include "maintenance/exchange/Recordset.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::dataset {
class TableDataset;
}
namespace korvane::maintenance {

class Progress;

// Any failure of an import; rows posted before it stay in the table.
class ImportFailed : public Error
{
public:
    // Whose fault it was, which says what the user is told.
    enum class Cause {
        Content, // what the exchange file holds: its form, its columns, its values
        File, // the file could not be read at all: missing, not readable, of the wrong kind
        // The catalogue failed, not the exchange file: it is damaged, full or read-only, the
        // connection to it was lost, another program held it for the whole of the wait, or it
        // left rows unwritten without a word.
        Catalogue,
        Other, // memory ran out, say
    };
    ImportFailed(const QString& message, Cause cause)
        : Error(message)
        , m_cause(cause)
    { }
    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

// A file read for an import: its rows, whose columns 0 to 5 are the table's. A CSV file's rows are
// in the table's columns whatever its header's order, each with the line it begins on, and the
// names of the header the table has not are named in the result.
struct FileToImport
{
    exchange::Recordset recordset;
    std::vector<int> rowLines; // a CSV file's; empty for an exchange file
    QStringList ignoredColumns;
};

// Merges a file of the format its name asks for (formatOfName) into the table: a row whose
// (type, marking) is not there yet is added. Returns the number of rows added. Throws
// ImportFailed, with the reason in its message.
// streams: whether a FIFO or the standard input (/dev/stdin) is read as a stream.
int importFile(
    dataset::TableDataset& table, const QString& fileName, Progress& progress, Streams streams = Streams::Refused);
// The two halves of importFile, for a caller that reads the file before it opens the catalogue
// (which may make it): the file read whole, then merged. Both throw ImportFailed. A CSV file's
// values are all checked before a row is merged: one the table refuses adds nothing.
FileToImport readImportFile(const QString& fileName, FileFormat format, Streams streams = Streams::Refused);
int importRows(dataset::TableDataset& table, const FileToImport& file, const QString& fileName, Progress& progress);

} // namespace korvane::maintenance
