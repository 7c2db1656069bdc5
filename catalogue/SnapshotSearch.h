#pragma once

#include <cstdint>
#include <vector>

namespace korvane::catalogue {

class KeyIndex;
class LikeMatcher;
class RowList;

// A search answered from a table dataset's snapshot instead of the table: the rows whose key
// column a LIKE pattern matches, in the order the engine lists the same search in (the table's
// index: the key columns' bytes, then the rowid). A null key matches nothing, as in the engine.
class SnapshotSearch
{
public:
    // A table dataset's rows() and keyIndex().
    SnapshotSearch(const RowList& rows, const KeyIndex& keys);

    // keyColumn: the column's place among the dataset's key fields.
    std::vector<std::int64_t> rowids(int keyColumn, const LikeMatcher& matcher) const;

private:
    const RowList& m_rows;
    const KeyIndex& m_keys;
};

} // namespace korvane::catalogue
