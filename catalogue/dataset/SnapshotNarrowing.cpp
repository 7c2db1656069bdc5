/*
 * Gathers extra LIKE conditions, each on a key or on a held column, and tests a row against them
 * all.
 */
#include "catalogue/dataset/SnapshotNarrowing.h"

#include "catalogue/dataset/ColumnSnapshot.h"
#include "catalogue/dataset/KeyIndex.h"
#include "catalogue/dataset/RowList.h"

namespace korvane::dataset {

void SnapshotNarrowing::addKey(int keyColumn, const QString& pattern)
{
    m_keys.push_back({keyColumn, search::LikeMatcher(pattern)});
}

void SnapshotNarrowing::addColumn(const ColumnSnapshot& column, const QString& pattern)
{
    // The pattern runs over the column's values now, so accepts() only looks up a result by the
    // row's value number.
    m_columns.push_back({&column, column.matching(search::LikeMatcher(pattern))});
}

bool SnapshotNarrowing::accepts(const RowEntry& entry, const KeyIndex& index) const
{
    // With no conditions neither loop runs and the row is accepted.
    for (const KeyPattern& key : m_keys)
        if ((entry.flags & RowList::nullKey(key.column))
            || !key.matcher.matches(index.part(index.current(entry), key.column)))
            return false;
    for (const HeldPattern& column : m_columns)
        if (!column.matching[column.column->valueOf(entry.rowid)])
            return false;
    return true;
}

} // namespace korvane::dataset
