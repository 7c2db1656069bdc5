#pragma once

#include "catalogue/dataset/SnapshotNarrowing.h"
#include "catalogue/search/FoundRows.h"

#include <cstdint>
#include <vector>

namespace korvane::search {
class LikeMatcher;
class MisreadMatcher;
} // namespace korvane::search

namespace korvane::dataset {

class KeyIndex;
class RowList;
class RowOrder;

// A search answered from a table dataset's snapshot instead of the table: the rows whose key
// column a LIKE pattern matches, in the order the engine lists the same search in (the table's
// index: the key columns' bytes, then the rowid), each also meeting the search's narrowing. A null
// key matches nothing, as in the engine.
class SnapshotSearch
{
public:
    // A table dataset's rows() and keyIndex().
    SnapshotSearch(const RowList& rows, const KeyIndex& keys);

    // keyColumn: the column's place among the dataset's key fields.
    std::vector<std::int64_t> rowids(
        int keyColumn, const search::LikeMatcher& matcher, const SnapshotNarrowing& narrowing) const;
    // A misread search: each group's rows in that order.
    search::FoundRows rowids(
        int keyColumn, const search::MisreadMatcher& matcher, const SnapshotNarrowing& narrowing) const;

    // A search that matches every text (LikeMatcher::matchesEveryText) without narrowing: every
    // row whose key is not null, added to into with flags in the snapshot's own order, which is
    // the search's. False, adding nothing, when a row posted since the open may be out of place.
    bool addEveryRow(int keyColumn, RowOrder& into, std::uint32_t flags) const;

private:
    // groupOf(key) gives a group below Groups, or Groups for a key in none.
    template <std::size_t Groups, class GroupOf>
    std::array<std::vector<std::int64_t>, Groups> grouped(
        int keyColumn, const GroupOf& groupOf, const SnapshotNarrowing& narrowing) const;

    const RowList& m_rows;
    const KeyIndex& m_keys;
};

} // namespace korvane::dataset
