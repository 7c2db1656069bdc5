/*
 * Packs key columns into blocks of bytes and reads them back by walking their lengths. add
 * measures a record with encodedSize, takes a block with room for it and lets encode write it
 * there; part and bytes turn the Record into an address through at and decode from that. A record
 * holds neither its number of columns nor an end mark, so it must be added with m_columns parts
 * and read only by a Record that add returned since the last clear.
 */
#include "catalogue/dataset/KeyRecords.h"

#include <algorithm>
#include <new>

namespace korvane::dataset {

namespace {

// Has to agree with writeLength, as add reserves by it: one byte up to 127, two from 128 to 16383.
std::size_t lengthSize(std::size_t length)
{
    std::size_t size = 1;
    for (; length >= 0x80; length >>= 7)
        ++size;
    return size;
}

// 300 becomes 0xAC 0x02: its low seven bits, 0x2C, with the top bit set because more follows, then
// 300 >> 7 = 2.
char* writeLength(char* to, std::size_t length)
{
    for (; length >= 0x80; length >>= 7)
        *to++ = char(0x80 | (length & 0x7F));
    *to++ = char(length);
    return to;
}

const char* readLength(const char* from, std::size_t* length)
{
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*from++);
        value |= std::size_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    *length = value;
    return from;
}

} // namespace

KeyRecords::KeyRecords(int columns)
    : m_columns(columns)
{ }

void KeyRecords::clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
}

std::size_t KeyRecords::encodedSize(const std::vector<std::string_view>& parts)
{
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += lengthSize(part.size()) + part.size();
    return size;
}

char* KeyRecords::encode(const std::vector<std::string_view>& parts, char* to)
{
    for (const std::string_view part : parts) {
        to = writeLength(to, part.size());
        to = std::copy(part.begin(), part.end(), to);
    }
    return to;
}

std::string KeyRecords::encoded(const std::vector<std::string_view>& parts)
{
    std::string record(encodedSize(parts), '\0');
    encode(parts, record.data());
    return record;
}

KeyRecords::Record KeyRecords::add(const std::vector<std::string_view>& parts)
{
    const std::size_t size = encodedSize(parts);
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < size) {
        // The last block's number is kept clear of what a hash slot uses for "no record".
        if (m_blocks.size() + 1 >= std::size_t(1) << (32 - placeBits))
            throw std::bad_alloc();
        // A Record's 20 low bits reach only places below 1048576, so a larger block can take just
        // the one record that starts at 0.
        const std::size_t blockBytes = std::max(blockSize, size);
        m_blocks.push_back({std::make_unique_for_overwrite<char[]>(blockBytes), blockBytes, 0});
    }
    Block& block = m_blocks.back();
    // Block 2 with 5 bytes used gives (2 << 20) | 5 = 2097157.
    const auto record = Record(((m_blocks.size() - 1) << placeBits) | block.used);
    encode(parts, block.bytes.get() + block.used);
    // A record longer than a block has a block of its own, which nothing else shares.
    block.used = block.size > blockSize ? block.size : block.used + size;
    return record;
}

const char* KeyRecords::at(Record record) const
{
    return m_blocks[record >> placeBits].bytes.get() + (record & (blockSize - 1));
}

// column must be below columns(), as the walk has no other end. The view stays good while records
// are added, since blocks do not move, and ends with clear.
std::string_view KeyRecords::part(Record record, int column) const
{
    const char* from = at(record);
    for (int i = 0;; ++i) {
        std::size_t length = 0;
        from = readLength(from, &length);
        if (i == column)
            return {from, length};
        from += length;
    }
}

std::string_view KeyRecords::bytes(Record record) const
{
    const char* begin = at(record);
    const char* end = begin;
    for (int i = 0; i < m_columns; ++i) {
        std::size_t length = 0;
        end = readLength(end, &length) + length;
    }
    return {begin, std::size_t(end - begin)};
}

} // namespace korvane::dataset
