#pragma once

#include <cstdint>
#include <cstring>

// Tests on eight bytes of UTF-8 at once, for the passes over a value that most values, plain
// ASCII, go through untouched. Each test is exact as to whether some byte matches; which bit
// is set may also flag a byte above the first match, so callers only ask "any?".
namespace korvane::words {

constexpr std::uint64_t byteOnes = 0x0101010101010101;
constexpr std::uint64_t byteHighs = byteOnes * 0x80;

inline std::uint64_t loadWord(const char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t anyZeroByte(std::uint64_t word)
{
    return (word - byteOnes) & ~word & byteHighs;
}

constexpr std::uint64_t anyByteEqual(std::uint64_t word, unsigned char byte)
{
    return anyZeroByte(word ^ (byteOnes * byte));
}

// For limit at most 0x80.
constexpr std::uint64_t anyByteBelow(std::uint64_t word, unsigned char limit)
{
    return (word - byteOnes * limit) & ~word & byteHighs;
}

constexpr std::uint64_t anyNotAscii(std::uint64_t word)
{
    return word & byteHighs;
}

// Whether the bytes are all ASCII and none is NUL.
inline bool asciiWithoutNul(const char* bytes, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t word = loadWord(bytes + i);
        if (anyNotAscii(word) | anyZeroByte(word))
            return false;
    }
    for (; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0 || byte >= 0x80)
            return false;
    }
    return true;
}

} // namespace korvane::words
