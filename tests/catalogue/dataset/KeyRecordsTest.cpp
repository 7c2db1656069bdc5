#include "catalogue/dataset/KeyRecords.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using korvane::dataset::KeyRecords;

// Records of every length class the store meets: empty parts, lengths that take one, two and
// three bytes, a record as long as a block and longer, and enough rows to fill many blocks, so
// that records sit at the very end of one block and the start of the next.
TEST(KeyRecordsTest, GivesBackEveryRecordAcrossBlocks)
{
    const std::vector<std::size_t> lengths = {0, 1, 127, 128, 300, 16383, 16384, 70000, 1 << 20, (1 << 20) + 5};
    KeyRecords records(2);
    std::vector<std::pair<std::string, std::string>> added;
    std::vector<KeyRecords::Record> ids;
    const auto add = [&](std::string type, std::string marking) {
        ids.push_back(records.add({type, marking}));
        added.emplace_back(std::move(type), std::move(marking));
    };
    for (std::size_t i = 0; i < lengths.size(); ++i)
        add(std::string(lengths[i], char('a' + i)), std::string(lengths[lengths.size() - 1 - i], char('A' + i)));
    for (int i = 0; i < 300000; ++i)
        add("SOT-23-" + std::to_string(i), std::string(std::size_t(i % 7), 'x'));
    add("", "");

    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto& [type, marking] = added[i];
        ASSERT_EQ(records.part(ids[i], 0), type) << i;
        ASSERT_EQ(records.part(ids[i], 1), marking) << i;
        ASSERT_EQ(records.bytes(ids[i]), KeyRecords::encoded({type, marking})) << i;
    }
}

// Whole records compare equal exactly when every part does, whatever the split between parts.
TEST(KeyRecordsTest, RecordsAreEqualOnlyWhenTheirPartsAre)
{
    KeyRecords records(2);
    const auto ab = records.add({"a", "b"});
    EXPECT_EQ(records.bytes(ab), records.bytes(records.add({"a", "b"})));
    EXPECT_NE(records.bytes(ab), records.bytes(records.add({"ab", ""})));
    EXPECT_NE(records.bytes(ab), records.bytes(records.add({"", "ab"})));
    EXPECT_NE(KeyRecords::encoded({std::string(128, 'a'), ""}), KeyRecords::encoded({std::string(127, 'a'), "a"}));
}
