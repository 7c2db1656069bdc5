#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::dataset {

// The key columns of a snapshot's rows, one record a row: for each column in turn its length
// (7 bits a byte, low bits first) and its UTF-8 bytes. Records are kept in blocks that never
// move, so that a million rows grow the store without copying it (which would hold the old
// and the new copy at once) and a record is found without a table of offsets.
class KeyRecords
{
public:
    // The block in the top bits, the place in the block in the low ones.
    using Record = std::uint32_t;

    explicit KeyRecords(int columns);

    int columns() const { return m_columns; }
    void clear();

    Record add(const std::vector<std::string_view>& parts);
    std::string_view part(Record record, int column) const;
    // The whole record, to compare or hash all its columns at once.
    std::string_view bytes(Record record) const;
    // What bytes() gives for a record of parts, without adding one.
    static std::string encoded(const std::vector<std::string_view>& parts);

private:
    static constexpr int placeBits = 20;
    static constexpr std::size_t blockSize = std::size_t(1) << placeBits;

    struct Block
    {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    static std::size_t encodedSize(const std::vector<std::string_view>& parts);
    static char* encode(const std::vector<std::string_view>& parts, char* to);
    const char* at(Record record) const;

    int m_columns;
    std::vector<Block> m_blocks;
};

} // namespace korvane::dataset
