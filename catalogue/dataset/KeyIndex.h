#pragma once

#include "catalogue/dataset/KeyRecords.h"
#include "catalogue/dataset/RowList.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::dataset {

// The key columns of every row of a table dataset, kept compactly so that Locate needs no scan
// of the file: a binary search over the order column, and a hash over all key columns.
//
// A row's key columns are a record of KeyRecords; null is stored as the empty text.
class KeyIndex
{
public:
    using Record = KeyRecords::Record;

    explicit KeyIndex(int columns = 0);

    int columns() const { return m_records.columns(); }
    void clear();

    Record add(const std::vector<std::string_view>& parts);
    Record add(const std::vector<QString>& parts);
    std::string_view part(Record record, int column) const { return m_records.part(record, column); }
    bool sameParts(Record a, Record b) const { return bytes(a) == bytes(b); }
    // The order of the table's index and of every search's rows: the key columns' bytes, then
    // the rowid.
    bool before(Record a, std::int64_t rowidA, Record b, std::int64_t rowidB) const;

    // A row whose key changed since the open no longer sits where its position says; its new
    // record is kept aside.
    void setMoved(std::int64_t rowid, Record record) { m_moved[rowid] = record; }
    void forget(std::int64_t rowid) { m_moved.erase(rowid); }
    Record current(const RowEntry& entry) const;

    // The first row in order whose first key column equals value (or begins with it, when
    // partial and value is not empty).
    std::optional<std::size_t> findInOrder(const RowList& rows, const QString& value, bool partial) const;

    // The row whose key columns equal values; the first such row in order when there are several.
    std::optional<std::int64_t> findEqual(const RowList& rows, const std::vector<QString>& values);
    // Makes the hash now rather than at the first findEqual.
    void prepareHash(const RowList& rows);
    // A row added at the end of the order; any other change of the rows drops the hash.
    void rowAppended(std::int64_t rowid, Record record);
    void invalidateHash() { m_hashValid = false; }

private:
    struct Slot
    {
        static constexpr Record empty = 0xFFFFFFFFu;
        std::int64_t rowid = 0;
        Record key = empty;
        std::uint32_t hash = 0;
        bool used() const { return key != empty; }
    };

    std::string_view bytes(Record record) const { return m_records.bytes(record); }
    void buildHash(const RowList& rows);
    void hashInsert(std::int64_t rowid, Record record);

    KeyRecords m_records;
    std::unordered_map<std::int64_t, Record> m_moved;
    std::vector<Slot> m_slots;
    std::size_t m_slotsUsed = 0;
    bool m_hashValid = false;
};

} // namespace korvane::dataset
