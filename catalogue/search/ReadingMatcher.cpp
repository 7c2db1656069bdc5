/*
 * Tests a key against several readings and returns a bit for each one that is found somewhere in
 * it. The constructor cuts the readings at their % into pieces and sets m_onePass when they fit a
 * bit-parallel scan, where one 64-bit word follows all the positions at once. matchesInOnePass
 * relies on the tables filled in that case, while matchesPieceByPiece needs only the pieces and
 * searches them in turn. Both start from m_always, the readings that take any key.
 */
#include "catalogue/search/ReadingMatcher.h"

#include "catalogue/search/LikeCharacters.h"

#include <QtGlobal>
#include <algorithm>

namespace korvane::search {

ReadingMatcher::ReadingMatcher(const std::vector<Reading>& readings)
{
    Q_ASSERT(readings.size() <= maxReadings);
    std::size_t characters = 0;
    bool onePieceEach = true;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        std::vector<Piece> pieces(1);
        for (const ReadingCharacter& character : readings[i]) {
            if (character.kind == ReadingCharacter::Kind::AnyRun) {
                pieces.emplace_back();
                continue;
            }
            Position position;
            position.any = character.kind == ReadingCharacter::Kind::AnyOne;
            for (const std::string& c : character.characters) {
                if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x80) {
                    position.ascii.set(static_cast<unsigned char>(c[0]));
                    // Flipping 0x20 gives the other case of an ASCII letter, so keys need no
                    // folding when they are matched.
                    if (like::isAsciiLetter(c[0]))
                        position.ascii.set(static_cast<unsigned char>(c[0] ^ 0x20));
                } else {
                    position.others.push_back(c);
                }
            }
            pieces.back().push_back(std::move(position));
        }
        // A % at either end, or two in a row, leaves empty pieces that ask for nothing. A reading
        // with no piece left takes every key, even an empty one.
        std::erase_if(pieces, [](const Piece& piece) { return piece.empty(); });
        if (pieces.empty())
            m_always |= 1u << i;
        onePieceEach = onePieceEach && pieces.size() <= 1;
        for (const Piece& piece : pieces)
            characters += piece.size();
        m_readings.push_back(std::move(pieces));
    }

    // The scan has no way to jump over a % between two pieces, and each position of all the
    // readings together needs its own bit. One reading with an inner % therefore rules it out for
    // all.
    m_onePass = onePieceEach && characters <= 64;
    if (!m_onePass)
        return;
    std::size_t bit = 0;
    for (std::size_t i = 0; i < m_readings.size(); ++i) {
        if (m_readings[i].empty())
            continue;
        // Readings lie side by side in the word: with two of two characters each, the first has
        // bits 0 and 1 and the second bits 2 and 3, so m_firstBits is 0101 and the last bits are
        // 0010 and 1000 in binary.
        const Piece& piece = m_readings[i].front();
        m_firstBits |= std::uint64_t(1) << bit;
        std::uint64_t last = 0;
        for (const Position& position : piece) {
            const std::uint64_t mask = std::uint64_t(1) << bit++;
            last = mask;
            if (position.any)
                m_anyBits |= mask;
            for (std::size_t b = 0; b < m_asciiBits.size(); ++b)
                if (position.any || position.ascii[b])
                    m_asciiBits[b] |= mask;
            for (const std::string& other : position.others) {
                auto found = std::find_if(m_otherBits.begin(), m_otherBits.end(),
                    [&](const Other& entry) { return entry.character == other; });
                if (found == m_otherBits.end())
                    found = m_otherBits.insert(m_otherBits.end(), Other {other, 0});
                found->bits |= mask;
            }
        }
        m_lastBits |= last;
        m_lastOf.emplace_back(last, 1u << i);
    }
}

// For the reading "AB" and the key "xAB", state goes 0, 1, 2: x fits nothing, A sets bit 0, and B
// moves it to bit 1, the last one, which marks the reading as found. Valid only when m_onePass is
// set.
std::uint32_t ReadingMatcher::matchesInOnePass(std::string_view key) const
{
    // Bit j of state: the characters of its reading up to j end at the character just read.
    std::uint64_t state = 0;
    std::uint64_t found = 0;
    for (std::size_t t = 0; t < key.size();) {
        const auto byte = static_cast<unsigned char>(key[t]);
        std::uint64_t takenBy = 0;
        if (byte < 0x80) [[likely]] {
            takenBy = m_asciiBits[byte];
            ++t;
        } else {
            const std::size_t next = like::nextCharacter(key, t);
            takenBy = m_anyBits;
            const std::string_view character = key.substr(t, next - t);
            for (const Other& other : m_otherBits)
                if (other.character == character)
                    takenBy |= other.bits;
            t = next;
        }
        // The shift also carries the last bit of one reading into the first bit of the next, which
        // changes nothing because m_firstBits sets that bit at each step anyway. Setting it each
        // time lets a match start at any character.
        state = ((state << 1) | m_firstBits) & takenBy;
        found |= state;
    }
    return readingsOf(found);
}

std::uint32_t ReadingMatcher::readingsOf(std::uint64_t found) const
{
    std::uint32_t result = m_always;
    for (const auto& [last, reading] : m_lastOf)
        if (found & last)
            result |= reading;
    return result;
}

bool ReadingMatcher::takes(const Position& position, std::string_view character)
{
    if (position.any)
        return true;
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80)
        return position.ascii[static_cast<unsigned char>(character[0])];
    return std::find(position.others.begin(), position.others.end(), character) != position.others.end();
}

// Tries the piece at this one place, character by character. *end is written only on success, and
// a key that runs out before the piece does is no match.
bool ReadingMatcher::pieceAt(const Piece& piece, std::string_view key, std::size_t at, std::size_t* end)
{
    std::size_t t = at;
    for (const Position& position : piece) {
        if (t >= key.size())
            return false;
        const std::size_t next = like::nextCharacter(key, t);
        if (!takes(position, key.substr(t, next - t)))
            return false;
        t = next;
    }
    *end = t;
    return true;
}

std::uint32_t ReadingMatcher::matchesPieceByPiece(std::string_view key) const
{
    std::uint32_t result = m_always;
    for (std::size_t i = 0; i < m_readings.size(); ++i) {
        if (m_readings[i].empty())
            continue;
        // Each piece as early as it fits after the one before: an earlier place never hurts the rest.
        std::size_t at = 0;
        bool all = true;
        for (const Piece& piece : m_readings[i]) {
            bool placed = false;
            // The search goes on from the end of the piece before, so pieces neither overlap nor
            // change order: for "A%B" in "BAB", A fits at 1 and B is then looked for from 2, not
            // at 0.
            for (std::size_t t = at; t < key.size(); t = like::nextCharacter(key, t)) {
                std::size_t end = 0;
                if (pieceAt(piece, key, t, &end)) {
                    at = end;
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                all = false;
                break;
            }
        }
        if (all)
            result |= 1u << i;
    }
    return result;
}

} // namespace korvane::search
