#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::dataset {

struct RowEntry
{
    std::int64_t rowid = 0;
    std::uint32_t sortKey = 0; // offset of the key record the row had in the dataset's order
    std::uint32_t flags = 0;
};

// The snapshot order of a dataset. Removing the first rows is cheap, which delete-all relies on.
class RowList
{
public:
    static constexpr std::uint32_t dirty = 1; // the row's key may no longer be where its position says
    // The row's key column holds null (its key record holds the empty text).
    static constexpr std::uint32_t nullKey(int column) { return 2u << column; }
    // The top bits are the dataset's own, for what it knows of each row beside the order (a
    // query's match group); the order never sets them.
    static constexpr int tagShift = 28;
    static constexpr std::uint32_t tag(unsigned value) { return std::uint32_t(value) << tagShift; }
    static constexpr unsigned tagOf(const RowEntry& entry) { return entry.flags >> tagShift; }

    std::size_t size() const { return m_items.size() - m_head; }
    bool empty() const { return size() == 0; }
    RowEntry& operator[](std::size_t i) { return m_items[m_head + i]; }
    const RowEntry& operator[](std::size_t i) const { return m_items[m_head + i]; }

    void clear();
    void reserve(std::size_t n) { m_items.reserve(n); }
    void push_back(const RowEntry& entry) { m_items.push_back(entry); }
    void insert(std::size_t position, const RowEntry& entry);
    void erase(std::size_t position);
    std::optional<std::size_t> find(std::int64_t rowid) const;

private:
    std::vector<RowEntry> m_items;
    std::size_t m_head = 0;
};

} // namespace korvane::dataset
