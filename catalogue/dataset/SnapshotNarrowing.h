#pragma once

#include "catalogue/search/LikeMatcher.h"

#include <QString>
#include <vector>

namespace korvane::dataset {

class ColumnSnapshot;
class KeyIndex;
struct RowEntry;

// What every row a snapshot's search finds must also meet: a pattern in another of the keys the
// snapshot holds, or in a column held beside it (ColumnSnapshot). Null matches no pattern.
class SnapshotNarrowing
{
public:
    // keyColumn: the column's place among the dataset's key fields.
    void addKey(int keyColumn, const QString& pattern);
    // column outlives this.
    void addColumn(const ColumnSnapshot& column, const QString& pattern);

    // Whether the row meets every condition; entry is of the rows the index keeps the keys of.
    bool accepts(const RowEntry& entry, const KeyIndex& index) const;

private:
    struct KeyPattern
    {
        int column;
        search::LikeMatcher matcher;
    };
    struct HeldPattern
    {
        const ColumnSnapshot* column;
        std::vector<char> matching; // by value number: matched once a value, not once a row
    };

    std::vector<KeyPattern> m_keys;
    std::vector<HeldPattern> m_columns;
};

} // namespace korvane::dataset
