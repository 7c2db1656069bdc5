#pragma once

#include "catalogue/dataset/KeyIndex.h"
#include "catalogue/dataset/RowList.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::dataset {

// The rows a dataset lists, in its order, with the key columns a table dataset keeps of each:
// the snapshot apart from the rows' values. Rows posted since the order was read keep the place
// they were given until reorder() puts them where a new read would.
class RowOrder
{
public:
    explicit RowOrder(int keyColumns = 0);

    const RowList& rows() const { return m_rows; }
    const KeyIndex& keys() const { return m_keys; }
    KeyIndex& keys() { return m_keys; } // Locate builds its hash on first use
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const RowEntry& operator[](std::size_t position) const { return m_rows[position]; }
    std::optional<std::size_t> find(std::int64_t rowid) const { return m_rows.find(rowid); }

    void clear();
    // Room for more rows beside those listed.
    void reserve(std::size_t more) { m_rows.reserve(m_rows.size() + more); }
    // A row as the order is read: with its key (a table dataset's) or without one (a query's).
    void add(std::int64_t rowid, const std::vector<std::string_view>& key, std::uint32_t nulls);
    // flags: RowList::tag bits of the dataset's own for each row, or none.
    void add(const std::vector<std::int64_t>& rowids, std::uint32_t flags = 0);
    void add(std::int64_t rowid, std::uint32_t flags = 0) { m_rows.push_back({rowid, 0, flags}); }
    // The rows, for a caller that keeps them; the order is empty afterwards.
    RowList takeRows();

    // A row posted as new at a position, with its key columns' values as text and which of them
    // are null (RowList::nullKey); no values when the dataset keeps no keys.
    void insertPosted(std::size_t position, std::int64_t rowid, const std::vector<QString>& key, std::uint32_t nulls);
    // A row at a position whose key columns a post may have changed.
    void keyPosted(std::size_t position, const std::vector<QString>& key, std::uint32_t nulls);
    void erase(std::size_t position);
    // Puts the rows posted since the order was read where a new read of it would put them.
    void reorder();

    // The values of some key columns (given by their place among the keys) under which the order
    // lists a row, null for null; nothing when it does not list the row.
    std::optional<QVariantList> keyOf(std::int64_t rowid, const std::vector<int>& keyColumns) const;

private:
    RowList m_rows;
    KeyIndex m_keys;
};

} // namespace korvane::dataset
