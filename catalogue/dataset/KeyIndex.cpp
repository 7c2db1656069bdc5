/*
 * Answers two kinds of lookup over a snapshot's key columns: the first row in order whose first
 * column matches, by binary search, and a row whose columns all match, by an open-addressing hash.
 * Both read the records in m_records and take the RowList from the caller; its sortKey values must
 * be records that add returned. A row flagged dirty keeps its old sortKey, so that the binary
 * search still holds, while current gives its new record from m_moved. The hash is built when
 * first needed and serves until invalidateHash or clear.
 */
#include "catalogue/dataset/KeyIndex.h"

#include <QByteArray>
#include <algorithm>
#include <bit>

namespace korvane::dataset {

namespace {

std::uint32_t hashOf(std::string_view bytes)
{
    const std::size_t h = std::hash<std::string_view> {}(bytes);
    return std::uint32_t(h ^ (h >> 32));
}

// Key columns given as text, as the records hold them.
struct Utf8Parts
{
    // The views point into utf8, so they are made once it is full and hold only as long as this
    // object lives.
    explicit Utf8Parts(const std::vector<QString>& parts)
    {
        utf8.reserve(parts.size());
        views.reserve(parts.size());
        for (const QString& part : parts)
            utf8.push_back(part.toUtf8());
        for (const QByteArray& part : utf8)
            views.emplace_back(part.constData(), std::size_t(part.size()));
    }

    std::vector<QByteArray> utf8;
    std::vector<std::string_view> views;
};

} // namespace

KeyIndex::KeyIndex(int columns)
    : m_records(columns)
{ }

// Slots and moved rows name records by number, so they have to go together with m_records.
void KeyIndex::clear()
{
    m_records.clear();
    m_moved.clear();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_slotsUsed = 0;
    m_hashValid = false;
}

KeyIndex::Record KeyIndex::add(const std::vector<std::string_view>& parts)
{
    return m_records.add(parts);
}

KeyIndex::Record KeyIndex::add(const std::vector<QString>& parts)
{
    const Utf8Parts utf8(parts);
    return m_records.add(utf8.views);
}

// compare takes the bytes as unsigned, so UTF-8 text sorts by code point.
bool KeyIndex::before(Record a, std::int64_t rowidA, Record b, std::int64_t rowidB) const
{
    for (int column = 0; column < columns(); ++column) {
        const int order = part(a, column).compare(part(b, column));
        if (order != 0)
            return order < 0;
    }
    return rowidA < rowidB;
}

// A dirty row needs its setMoved record first: at throws std::out_of_range without one.
KeyIndex::Record KeyIndex::current(const RowEntry& entry) const
{
    if (entry.flags & RowList::dirty)
        return m_moved.at(entry.rowid);
    return entry.sortKey;
}

// The snapshot is in order of the first key column, so a binary search finds the first
// candidate; rows whose key moved since the open are checked on their own.
std::optional<std::size_t> KeyIndex::findInOrder(const RowList& rows, const QString& value, bool partial) const
{
    const QByteArray utf8 = value.toUtf8();
    const std::string_view wanted(utf8.constData(), std::size_t(utf8.size()));
    // An empty text is a prefix of every key, so an empty partial value is compared for equality
    // and finds an empty or null column.
    const bool prefix = partial && !wanted.empty();
    const auto matches = [&](std::string_view key) { return prefix ? key.starts_with(wanted) : key == wanted; };

    std::size_t low = 0;
    std::size_t high = rows.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (part(rows[mid].sortKey, 0) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    std::optional<std::size_t> best;
    std::string_view bestKey;
    // Matches by sortKey stand together from low on, so the first miss ends the walk; dirty rows
    // are skipped because their sortKey is the old key.
    for (std::size_t i = low; i < rows.size(); ++i) {
        const std::string_view key = part(rows[i].sortKey, 0);
        if (!matches(key))
            break;
        if (!(rows[i].flags & RowList::dirty)) {
            best = i;
            bestKey = key;
            break;
        }
    }
    if (!m_moved.empty()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!(rows[i].flags & RowList::dirty))
                continue;
            const std::string_view key = part(current(rows[i]), 0);
            // The smaller key wins, then the earlier position: for the prefix "ab", a moved row
            // that now reads "aba" beats an unmoved "abc" wherever it stands.
            if (matches(key) && (!best || key < bestKey || (key == bestKey && i < *best))) {
                best = i;
                bestKey = key;
            }
        }
    }
    return best;
}

void KeyIndex::hashInsert(std::int64_t rowid, Record record)
{
    // At most half the slots are filled, so a probe meets a free one and ends. With 1024 slots the
    // 513th key gives 1026 > 1024 and doubles them; the mask needs a power of two.
    if ((m_slotsUsed + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<std::size_t>(1024, old.size() * 2), Slot());
        m_slotsUsed = 0;
        for (const Slot& slot : old)
            if (slot.used())
                hashInsert(slot.rowid, slot.key);
    }
    const std::string_view key = bytes(record);
    const std::uint32_t h = hashOf(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (!slot.used()) {
            slot = {rowid, record, h};
            ++m_slotsUsed;
            return;
        }
        if (slot.hash == h && bytes(slot.key) == key)
            return; // the earlier row with this key stays the one found
    }
}

void KeyIndex::buildHash(const RowList& rows)
{
    // Sized so that no insert has to grow it: 600 rows ask for 1202 slots, rounded up to 2048.
    m_slots.assign(std::max<std::size_t>(1024, std::bit_ceil(rows.size() * 2 + 2)), Slot());
    m_slotsUsed = 0;
    // Going in list order is what makes the first of several equal keys the one found.
    for (std::size_t i = 0; i < rows.size(); ++i)
        hashInsert(rows[i].rowid, current(rows[i]));
    m_hashValid = true;
}

void KeyIndex::prepareHash(const RowList& rows)
{
    if (columns() > 0 && !m_hashValid)
        buildHash(rows);
}

// Without a valid hash nothing is lost: the next build takes the row from the list.
void KeyIndex::rowAppended(std::int64_t rowid, Record record)
{
    if (m_hashValid)
        hashInsert(rowid, record);
}

// values stand in key column order, and there must be at least one column, since prepareHash makes
// no slots without. The lengths in the encoding keep ("ab", "c") apart from ("a", "bc").
std::optional<std::int64_t> KeyIndex::findEqual(const RowList& rows, const std::vector<QString>& values)
{
    prepareHash(rows);
    const std::string key = KeyRecords::encoded(Utf8Parts(values).views);
    const std::uint32_t h = hashOf(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.used())
            return std::nullopt;
        if (slot.hash == h && bytes(slot.key) == key)
            return slot.rowid;
    }
}

} // namespace korvane::dataset
