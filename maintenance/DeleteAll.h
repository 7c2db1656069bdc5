#pragma once

#include <QString>

namespace korvane::dataset {
class TableDataset;
}

namespace korvane::maintenance {

class Progress;

// Deletes every row of the table, re-reading and starting again when a deletion fails. Returns
// the number of rows it could not delete; lastFailure, when given, receives the reason the last
// failed deletion gave (empty when none failed). A damaged catalogue stops it with the engine's
// failure (db::Failure) rather than a restart.
int deleteAll(dataset::TableDataset& table, Progress& progress, QString* lastFailure = nullptr);

} // namespace korvane::maintenance
