#pragma once

#include "core/Error.h"
#include "core/UserFile.h"

#include <QString>

namespace korvane::dataset {
class TableDataset;
}
namespace korvane::db {
class Connection;
}
namespace korvane::exchange {
struct Recordset;
}

namespace korvane::maintenance {

class Progress;

// Writes every row of the table, as it is in one state, to an exchange file (see ExportTarget for
// what becomes of the file). A row the catalogue lists but cannot give fails it with the
// damage (db::Failure); a value the file cannot hold fails it naming the row, the column and why.
// readers: how many connections read the rows at once; 0 lets the size of the table decide.
void exportTable(dataset::TableDataset& table, const QString& fileName, int readers = 0);
// The same file from a catalogue whose engine streams rows (a server), without a snapshot of the
// table: the one ordered statement is all it reads.
void exportStreamed(db::Connection& connection, const QString& fileName);

// Any failure of an import; rows posted before it stay in the table.
class ImportFailed : public Error
{
public:
    enum class Cause {
        Content, // what the exchange file holds: its form, its columns, its values
        File, // the file could not be read at all: missing, not readable, of the wrong kind
        Catalogue, // the catalogue failed (busy, full, damaged, lost), not the exchange file
        Other, // memory ran out, say
    };
    explicit ImportFailed(const QString& message, bool damagedCatalogue = false, Cause cause = Cause::Content)
        : Error(message)
        , m_damagedCatalogue(damagedCatalogue)
        , m_cause(damagedCatalogue ? Cause::Catalogue : cause)
    { }
    // The fault is the catalogue's, not the exchange file's: it is damaged, another program
    // held it for the whole of the wait, or it left rows unwritten without a word.
    bool damagedCatalogue() const { return m_damagedCatalogue; }
    Cause cause() const { return m_cause; }

private:
    bool m_damagedCatalogue;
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

// Deletes every row of the table, re-reading and starting again when a deletion fails. Returns
// the number of rows it could not delete; lastFailure, when given, receives the reason the last
// failed deletion gave (empty when none failed). A damaged catalogue stops it with the engine's
// failure (db::Failure) rather than a restart.
int deleteAll(dataset::TableDataset& table, Progress& progress, QString* lastFailure = nullptr);

} // namespace korvane::maintenance
