#pragma once

#include "catalogue/search/MisreadReading.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::search {

// Which of a few readings a UTF-8 key contains, each as LIKE '%' + reading + '%' matches on
// SQLite (characters as the engine steps through UTF-8, ASCII letters without case).
//
// Readings without an inner %, of at most 64 characters together (short codes always are), are
// matched all at once in one pass over the key (shift-and over its characters); others piece by
// piece, each piece at its earliest place.
class ReadingMatcher
{
public:
    static constexpr std::size_t maxReadings = 32;

    explicit ReadingMatcher(const std::vector<Reading>& readings);

    // Bit i is set when the key contains reading i.
    std::uint32_t matches(std::string_view key) const
    {
        if (!m_onePass)
            return matchesPieceByPiece(key);
        // Inline for the common key of ASCII characters only: one table look-up and three
        // operations a byte. Bit j of state: the characters of its reading up to j end here.
        std::uint64_t state = 0;
        std::uint64_t found = 0;
        for (const char c : key) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80) [[unlikely]]
                return matchesInOnePass(key);
            state = ((state << 1) | m_firstBits) & m_asciiBits[byte];
            found |= state;
        }
        return (found & m_lastBits) ? readingsOf(found) : m_always;
    }

private:
    struct Position
    {
        bool any = false; // _
        std::bitset<128> ascii; // the ASCII bytes it takes, both cases of a letter
        std::vector<std::string> others; // the other characters it takes, as UTF-8
    };
    using Piece = std::vector<Position>; // what lies between two %

    static bool takes(const Position& position, std::string_view character);
    static bool pieceAt(const Piece& piece, std::string_view key, std::size_t at, std::size_t* end);
    std::uint32_t matchesInOnePass(std::string_view key) const; // any key, characters outside ASCII too
    std::uint32_t readingsOf(std::uint64_t found) const;
    std::uint32_t matchesPieceByPiece(std::string_view key) const;

    std::vector<std::vector<Piece>> m_readings; // the pieces that hold characters
    std::uint32_t m_always = 0; // readings that hold no character: every key contains them
    bool m_onePass = false;

    // For the one pass: bit j stands for character j of all readings' characters laid end to end.
    struct Other
    {
        std::string character;
        std::uint64_t bits = 0;
    };
    std::array<std::uint64_t, 128> m_asciiBits {}; // the characters an ASCII byte is taken by
    std::uint64_t m_anyBits = 0; // the _ among them, which take any character
    std::vector<Other> m_otherBits; // the characters taken by other characters
    std::uint64_t m_firstBits = 0; // each reading's first character
    std::uint64_t m_lastBits = 0; // and its last
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_lastOf; // a last character and its reading
};

} // namespace korvane::search
