/*
 * Checks how KeyIndex finds rows by a two-column text key and how it orders such keys. Snapshot
 * pairs an index with a row list, and the lookups are handed that list on each call. A key goes in
 * through add(), whose record the row then carries; a row that is renamed or appended later is
 * flagged dirty and has its record given to setMoved() too. After a rename invalidateHash()
 * follows, after an append rowAppended(), before findEqual() is asked.
 */
#include "catalogue/dataset/KeyIndex.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using korvane::dataset::KeyIndex;
using korvane::dataset::RowEntry;
using korvane::dataset::RowList;

namespace {

// Rows 1, 2, 3 ... in the order given, which is their key order as a table reads it.
struct Snapshot
{
    KeyIndex index {2};
    RowList rows;

    explicit Snapshot(const std::vector<std::pair<QString, QString>>& keys)
    {
        std::int64_t rowid = 0;
        for (const auto& [type, marking] : keys)
            rows.push_back({++rowid, index.add(std::vector<QString> {type, marking}), 0});
    }

    // Turns the position findInOrder() gives into a rowid, so cases can name rows: position 4 here
    // is rowid 5.
    std::optional<std::int64_t> inOrder(const QString& value, bool partial) const
    {
        const auto position = index.findInOrder(rows, value, partial);
        return position ? std::optional<std::int64_t>(rows[*position].rowid) : std::nullopt;
    }
};

} // namespace

TEST(KeyIndexTest, FindsInOrderByTheFirstColumn)
{
    const Snapshot snapshot(
        {{"", "X"}, {"SOT-23", "1"}, {"SOT-23-5", "2"}, {"SOT-23-6", "3"}, {"SOT-89", "4"}, {"sc-70", "5"}});
    struct Case
    {
        const char* value;
        bool partial;
        std::optional<std::int64_t> rowid;
    };
    // A partial value gives the first row that starts with it: "SOT-23" fits rows 2, 3 and 4 and
    // gives 2. Case counts, so "SC" misses "sc-70". "SOT-9" would sort between rows 5 and 6, and
    // neither starts with it; "zzz" sorts past the last row.
    const Case cases[] = {
        {"SOT-23", true, 2},
        {"SOT-23-", true, 3},
        {"SOT", true, 2},
        {"SOT-8", true, 5},
        {"sc", true, 6},
        {"SC", true, {}},
        {"SOT-23", false, 2},
        {"SOT-2", false, {}},
        {"", true, 1},
        {"", false, 1},
        {"zzz", true, {}},
        {"SOT-9", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshot.inOrder(QString::fromLatin1(c.value), c.partial), c.rowid)
            << c.value << (c.partial ? " partial" : "");
}

TEST(KeyIndexTest, ARowWhoseKeyMovedIsFoundByItsNewKey)
{
    Snapshot snapshot({{"BAV99", "A7"}, {"BC847B", "1F"}, {"BC850", "2F"}});
    // Row 3 was renamed AAA1 after the open: it keeps its place but sorts first by its new key.
    snapshot.rows[2].flags |= RowList::dirty;
    // The new record goes in under rowid 3, not position 2; the row's own entry changes only in
    // its flags.
    snapshot.index.setMoved(3, snapshot.index.add(std::vector<QString> {"AAA1", "2F"}));
    snapshot.index.invalidateHash();
    EXPECT_EQ(snapshot.inOrder(QStringLiteral("A"), true), 3);
    // Row 3 was the only one starting with BC850, so its old key must no longer answer.
    EXPECT_EQ(snapshot.inOrder(QStringLiteral("BC850"), true), std::nullopt);
    EXPECT_EQ(snapshot.index.findEqual(snapshot.rows, {QStringLiteral("AAA1"), QStringLiteral("2F")}), 3);
    EXPECT_EQ(snapshot.index.findEqual(snapshot.rows, {QStringLiteral("BC850"), QStringLiteral("2F")}), std::nullopt);
}

TEST(KeyIndexTest, FindsEqualKeysAcrossAllColumns)
{
    Snapshot snapshot({{"ab", "c"}, {"a", "bc"}, {"BC847B", "1F"}, {"BC847B", "1F"}, {"", ""}});
    struct Case
    {
        const char* type;
        const char* marking;
        std::optional<std::int64_t> rowid;
    };
    // "ab", "c" and "a", "bc" join to the same text, so equality has to respect where one column
    // ends. Rows 3 and 4 share a key, and the lower rowid is expected.
    const Case cases[] = {
        {"ab", "c", 1},
        {"a", "bc", 2},
        {"abc", "", {}},
        {"BC847B", "1F", 3},
        {"", "", 5},
        {"BC847B", "1f", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            snapshot.index.findEqual(snapshot.rows, {QString::fromLatin1(c.type), QString::fromLatin1(c.marking)}),
            c.rowid)
            << c.type << "/" << c.marking;

    // A row added at the end is found without building the hash again; the first of equal keys stays.
    for (std::int64_t rowid = 6; rowid < 3000; ++rowid) {
        const auto key
            = snapshot.index.add(std::vector<QString> {QStringLiteral("T%1").arg(rowid), QStringLiteral("M")});
        snapshot.rows.push_back({rowid, key, RowList::dirty});
        snapshot.index.setMoved(rowid, key);
        snapshot.index.rowAppended(rowid, key);
    }
    EXPECT_EQ(snapshot.index.findEqual(snapshot.rows, {QStringLiteral("T2999"), QStringLiteral("M")}), 2999);
    EXPECT_EQ(snapshot.index.findEqual(snapshot.rows, {QStringLiteral("BC847B"), QStringLiteral("1F")}), 3);
}

// The one order of keys: column by column, byte by byte (a byte past ASCII after every ASCII
// one, the empty text first), then the rowid.
TEST(KeyIndexTest, OrdersKeysByTheirBytesThenByRowid)
{
    KeyIndex index(2);
    // Reads UTF-8, since "é" must arrive as one letter; its first byte, 0xC3, sorts after "z",
    // 0x7A.
    const auto key = [&](const char* type, const char* marking) {
        return index.add(std::vector<QString> {QString::fromUtf8(type), QString::fromUtf8(marking)});
    };
    struct Case
    {
        KeyIndex::Record a;
        std::int64_t rowidA;
        KeyIndex::Record b;
        std::int64_t rowidB;
        bool before;
    };
    // In the first case the type alone decides, though marking and rowid both point the other way.
    // Rowids count only between equal keys, and a row is not before itself, which keeps the order
    // strict as sorting needs.
    const Case cases[] = {
        {key("A", "2"), 9, key("B", "1"), 1, true},
        {key("B", "1"), 1, key("A", "2"), 9, false},
        {key("a", "1"), 1, key("B", "1"), 2, false}, // 'a' is 0x61, 'B' 0x42
        {key("z", "1"), 1, key("é", "1"), 2, true},
        {key("", "9"), 5, key("0", "0"), 1, true},
        {key("A", "1"), 1, key("A", "10"), 2, true},
        {key("A", "1"), 3, key("A", "1"), 2, false},
        {key("A", "1"), 2, key("A", "1"), 3, true},
        {key("A", "1"), 2, key("A", "1"), 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.before(c.a, c.rowidA, c.b, c.rowidB), c.before)
            << index.part(c.a, 0) << "|" << index.part(c.a, 1) << " #" << c.rowidA << " before " << index.part(c.b, 0)
            << "|" << index.part(c.b, 1) << " #" << c.rowidB;
}
