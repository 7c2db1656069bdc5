#pragma once

#include "catalogue/Error.h"

#include <QString>

namespace korvane::catalogue {
class TableDataset;
}

namespace korvane::maintenance {

class Progress;

// Writes every row of the table to an exchange file. The file is replaced only once the new
// one is complete, so a failed export leaves the old file as it was.
void exportTable(catalogue::TableDataset& table, const QString& fileName);

// Any failure of an import; rows posted before it stay in the table.
class ImportFailed : public Error
{
public:
    using Error::Error;
};

// Merges an exchange file into the table: a row whose (type, marking) is not there yet is added.
// Returns the number of rows added. Throws ImportFailed, with the reason in its message.
int importFile(catalogue::TableDataset& table, const QString& fileName, Progress& progress);

// Deletes every row of the table, re-reading and starting again when a deletion fails. Returns
// the number of rows it could not delete.
int deleteAll(catalogue::TableDataset& table, Progress& progress);

} // namespace korvane::maintenance
