#pragma once

#include "catalogue/Error.h"

#include <QString>

namespace korvane::catalogue {
class TableDataset;
}

namespace korvane::maintenance {

class Progress;

// Writes every row of the table to an exchange file. The file is replaced only once the new
// one is complete, so a failed export leaves the old file as it was. The catalogue file itself
// is refused as the target.
// readers: how many connections read the rows at once; 0 lets the size of the table decide.
void exportTable(catalogue::TableDataset& table, const QString& fileName, int readers = 0);

// Any failure of an import; rows posted before it stay in the table.
class ImportFailed : public Error
{
public:
    explicit ImportFailed(const QString& message, bool damagedCatalogue = false)
        : Error(message)
        , m_damagedCatalogue(damagedCatalogue)
    { }
    // The fault is the catalogue's, not the exchange file's: it is damaged, or another program
    // held it for the whole of the wait.
    bool damagedCatalogue() const { return m_damagedCatalogue; }

private:
    bool m_damagedCatalogue;
};

// Merges an exchange file into the table: a row whose (type, marking) is not there yet is added.
// Returns the number of rows added. Throws ImportFailed, with the reason in its message.
int importFile(catalogue::TableDataset& table, const QString& fileName, Progress& progress);

// Deletes every row of the table, re-reading and starting again when a deletion fails. Returns
// the number of rows it could not delete. A damaged catalogue stops it with the engine's
// failure (sqlite::Failure) rather than a restart.
int deleteAll(catalogue::TableDataset& table, Progress& progress);

} // namespace korvane::maintenance
