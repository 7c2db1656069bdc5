/*
 * Stores the rows after a gap of m_head unused entries, so that insert() and erase() near the
 * front can shift the few rows before the position instead of all those after it.
 */
#include "catalogue/dataset/RowList.h"

#include <algorithm>

namespace korvane::dataset {

void RowList::clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_head = 0;
}

void RowList::insert(std::size_t position, const RowEntry& entry)
{
    // In a list of ten rows with m_head 2, inserting at 1 moves the row in slot 2 to slot 1, and
    // the new entry takes slot 2.
    if (m_head > 0 && position < size() / 2) {
        std::move(m_items.begin() + std::ptrdiff_t(m_head), m_items.begin() + std::ptrdiff_t(m_head + position),
            m_items.begin() + std::ptrdiff_t(m_head - 1));
        --m_head;
        m_items[m_head + position] = entry;
        return;
    }
    m_items.insert(m_items.begin() + std::ptrdiff_t(m_head + position), entry);
}

void RowList::erase(std::size_t position)
{
    if (position < size() / 2) {
        std::move_backward(m_items.begin() + std::ptrdiff_t(m_head),
            m_items.begin() + std::ptrdiff_t(m_head + position),
            m_items.begin() + std::ptrdiff_t(m_head + position + 1));
        ++m_head;
    } else {
        m_items.erase(m_items.begin() + std::ptrdiff_t(m_head + position));
    }
    // Here the gap outnumbers the live rows, so closing it moves fewer entries than it frees.
    if (m_head > 4096 && m_head > m_items.size() / 2) {
        m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
}

std::optional<std::size_t> RowList::find(std::int64_t rowid) const
{
    for (std::size_t i = m_head; i < m_items.size(); ++i)
        if (m_items[i].rowid == rowid)
            return i - m_head;
    return std::nullopt;
}

} // namespace korvane::dataset
