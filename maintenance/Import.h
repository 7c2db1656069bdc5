#pragma once

#include "core/Error.h"
#include "core/UserFile.h"

#include <QString>

namespace korvane::dataset {
class TableDataset;
}
namespace korvane::exchange {
struct Recordset;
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

// Merges an exchange file into the table: a row whose (type, marking) is not there yet is added.
// Returns the number of rows added. Throws ImportFailed, with the reason in its message.
// streams: whether a FIFO or the standard input (/dev/stdin) is read as a stream.
int importFile(
    dataset::TableDataset& table, const QString& fileName, Progress& progress, Streams streams = Streams::Refused);
// The two halves of importFile, for a caller that reads the file before it opens the catalogue
// (which may make it): the file read whole, then merged. Both throw ImportFailed.
exchange::Recordset readImportFile(const QString& fileName, Streams streams = Streams::Refused);
int importRows(
    dataset::TableDataset& table, const exchange::Recordset& file, const QString& fileName, Progress& progress);

} // namespace korvane::maintenance
