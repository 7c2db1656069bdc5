/*
 * Pairs the list of rows with the index of their key records and keeps the two in step. Reading
 * fills it through add(); later posts go through insertPosted() and keyPosted(), which leave a row
 * where it was put and mark it dirty if its key is new or changed. reorder() settles those marks
 * by sorting the dirty rows and merging them into the rest. Changes other than an append also
 * invalidate Locate's hash.
 */
#include "catalogue/dataset/RowOrder.h"

#include <algorithm>
#include <iterator>

namespace korvane::dataset {

RowOrder::RowOrder(int keyColumns)
    : m_keys(keyColumns)
{ }

void RowOrder::clear()
{
    m_rows.clear();
    m_keys.clear();
}

void RowOrder::add(std::int64_t rowid, const std::vector<std::string_view>& key, std::uint32_t nulls)
{
    m_rows.push_back({rowid, m_keys.add(key), nulls});
}

void RowOrder::add(const std::vector<std::int64_t>& rowids, std::uint32_t flags)
{
    m_rows.reserve(m_rows.size() + rowids.size());
    for (std::int64_t rowid : rowids)
        m_rows.push_back({rowid, 0, flags});
}

RowList RowOrder::takeRows()
{
    RowList rows = std::move(m_rows);
    // The move empties the vector but leaves m_head at its old value, with which size() could wrap
    // around; clear() sets it to 0.
    clear();
    return rows;
}

void RowOrder::insertPosted(
    std::size_t position, std::int64_t rowid, const std::vector<QString>& key, std::uint32_t nulls)
{
    const KeyIndex::Record record = key.empty() ? 0 : m_keys.add(key);
    // Keep the sort keys ordered: a new row borrows its neighbour's, and Locate checks it by its own.
    KeyIndex::Record sortKey = record;
    if (position < m_rows.size())
        sortKey = m_rows[position].sortKey;
    else if (!m_rows.empty())
        sortKey = m_rows[m_rows.size() - 1].sortKey;
    // Taken before the insert lengthens the list; only an append leaves the other rows at their
    // positions.
    const bool atEnd = position >= m_rows.size();
    m_rows.insert(position, {rowid, sortKey, RowList::dirty | nulls});
    m_keys.setMoved(rowid, record);
    if (atEnd)
        m_keys.rowAppended(rowid, record);
    else
        m_keys.invalidateHash();
}

void RowOrder::keyPosted(std::size_t position, const std::vector<QString>& key, std::uint32_t nulls)
{
    if (key.empty())
        return;
    RowEntry& entry = m_rows[position];
    const KeyIndex::Record record = m_keys.add(key);
    const std::uint32_t nullMask = ~std::uint32_t(RowList::dirty);
    // Null and empty text have equal key records, so the null flags are compared as well: column 0
    // going from null to empty text turns flag 2 into 0 and counts as a move. The dirty bit is
    // masked out, so posting the same key again leaves the entry alone.
    if (!m_keys.sameParts(m_keys.current(entry), record) || (entry.flags & nullMask) != nulls) {
        entry.flags = RowList::dirty | nulls;
        m_keys.setMoved(entry.rowid, record);
        m_keys.invalidateHash();
    }
}

void RowOrder::erase(std::size_t position)
{
    const std::int64_t rowid = m_rows[position].rowid;
    m_rows.erase(position);
    m_keys.forget(rowid);
    m_keys.invalidateHash();
}

void RowOrder::reorder()
{
    // Nothing posted since the read: every row is where a new read puts it, and Locate's hash
    // stays good.
    bool anyMoved = false;
    for (std::size_t i = 0; i < m_rows.size() && !anyMoved; ++i)
        anyMoved = (m_rows[i].flags & RowList::dirty) != 0;
    if (!anyMoved)
        return;
    std::vector<RowEntry> placed;
    std::vector<RowEntry> moved;
    placed.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        RowEntry entry = m_rows[i];
        if (entry.flags & RowList::dirty) {
            // The row's own record replaces the borrowed or outdated sort key; the null and tag
            // bits stay.
            entry.sortKey = m_keys.current(entry);
            entry.flags &= ~std::uint32_t(RowList::dirty);
            moved.push_back(entry);
        } else {
            placed.push_back(entry);
        }
    }
    const auto before = [this](const RowEntry& a, const RowEntry& b) {
        return m_keys.before(a.sortKey, a.rowid, b.sortKey, b.rowid);
    };
    std::sort(moved.begin(), moved.end(), before);
    std::vector<RowEntry> merged;
    merged.reserve(placed.size() + moved.size());
    // std::merge needs both runs sorted by before. Rows that are not dirty kept the order in which
    // add() received them, so that order must follow before too. Keys A, C, D and a moved B give
    // A, B, C, D.
    std::merge(placed.begin(), placed.end(), moved.begin(), moved.end(), std::back_inserter(merged), before);
    m_rows.clear();
    m_rows.reserve(merged.size());
    for (const RowEntry& entry : merged) {
        m_keys.forget(entry.rowid);
        m_rows.push_back(entry);
    }
    m_keys.invalidateHash();
}

std::optional<QVariantList> RowOrder::keyOf(std::int64_t rowid, const std::vector<int>& keyColumns) const
{
    const auto position = m_rows.find(rowid);
    if (!position)
        return std::nullopt;
    const RowEntry& entry = m_rows[*position];
    // For a row posted since the read this is the posted key, not the sort key it borrowed.
    const KeyIndex::Record record = m_keys.current(entry);
    QVariantList key;
    for (const int column : keyColumns) {
        const std::string_view part = m_keys.part(record, column);
        key << ((entry.flags & RowList::nullKey(column))
                    ? QVariant()
                    : QVariant(QString::fromUtf8(part.data(), qsizetype(part.size()))));
    }
    return key;
}

} // namespace korvane::dataset
