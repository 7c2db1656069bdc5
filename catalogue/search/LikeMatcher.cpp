#include "catalogue/search/LikeMatcher.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace korvane::search {

namespace {

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the character that starts at at ends. As the engine reads UTF-8, a lead byte takes every
// continuation byte after it, and a stray continuation byte is a character of its own.
std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    std::size_t next = at + 1;
    if (static_cast<unsigned char>(text[at]) >= 0xC0)
        while (next < text.size() && continuation(text[next]))
            ++next;
    return next;
}

} // namespace

LikeMatcher::LikeMatcher(const QString& pattern)
{
    const QByteArray utf8 = pattern.toUtf8();
    std::string_view text(utf8.constData(), std::size_t(utf8.size()));
    text = text.substr(0, text.find('\0'));
    m_pieces.emplace_back();
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '%') {
            m_pieces.emplace_back();
            ++i;
            continue;
        }
        Piece& piece = m_pieces.back();
        ++piece.characters;
        if (text[i] == '_') {
            piece.bytes.push_back('\0');
            piece.ascii = false;
            ++i;
            continue;
        }
        const std::size_t next = nextCharacter(text, i);
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            piece.ascii = false;
        piece.bytes.push_back(folded(text[i]));
        piece.bytes.append(text.substr(i + 1, next - i - 1));
        i = next;
    }
}

bool LikeMatcher::matchesAt(const Piece& piece, std::string_view text, std::size_t at, std::size_t* end)
{
    const std::string_view wanted(piece.bytes);
    std::size_t t = at;
    for (std::size_t p = 0; p < wanted.size();) {
        if (t >= text.size())
            return false;
        const std::size_t textNext = nextCharacter(text, t);
        if (wanted[p] == '\0') {
            ++p;
        } else {
            const std::size_t patternNext = nextCharacter(wanted, p);
            if (folded(text[t]) != wanted[p] || textNext - t != patternNext - p
                || text.substr(t + 1, textNext - t - 1) != wanted.substr(p + 1, patternNext - p - 1))
                return false;
            p = patternNext;
        }
        t = textNext;
    }
    *end = t;
    return true;
}

bool LikeMatcher::matches(std::string_view text) const
{
    // The engine reads the text as a C string: what follows a NUL takes no part in the match.
    text = text.substr(0, text.find('\0'));
    std::size_t end = 0;
    if (!matchesAt(m_pieces.front(), text, 0, &end))
        return false;
    if (m_pieces.size() == 1)
        return end == text.size();
    std::size_t at = end;

    // The last piece covers a fixed number of characters, so it can only sit at the very end:
    // counted once, then walked to (the search runs on every row, so nothing is allocated here).
    const Piece& last = m_pieces.back();
    std::size_t lastStart = text.size();
    if (last.characters > 0) {
        std::size_t characters = 0;
        for (std::size_t t = at; t < text.size(); t = nextCharacter(text, t))
            ++characters;
        if (std::size_t(last.characters) > characters)
            return false;
        lastStart = at;
        for (std::size_t skip = characters - std::size_t(last.characters); skip > 0; --skip)
            lastStart = nextCharacter(text, lastStart);
        if (!matchesAt(last, text, lastStart, &end) || end != text.size())
            return false;
    }

    // Each piece in between is placed as early as it fits: an earlier place never hurts the rest.
    const std::string_view middle = text.substr(0, lastStart);
    for (std::size_t i = 1; i + 1 < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.bytes.empty())
            continue;
        if (!find(piece, middle, at, &end))
            return false;
        at = end;
    }
    return true;
}

bool LikeMatcher::matchesEveryText() const
{
    return m_pieces.size() > 1
           && std::all_of(m_pieces.begin(), m_pieces.end(), [](const Piece& piece) { return piece.bytes.empty(); });
}

bool LikeMatcher::find(const Piece& piece, std::string_view text, std::size_t at, std::size_t* end)
{
    if (!piece.ascii) {
        for (std::size_t t = at; t < text.size(); t = nextCharacter(text, t))
            if (matchesAt(piece, text, t, end))
                return true;
        return false;
    }
    // An ASCII byte is always a character of its own, so a byte-wise search finds the same first
    // place as a walk by characters would.
    const std::string_view wanted(piece.bytes);
    if (text.size() < wanted.size())
        return false;
    const std::size_t last = text.size() - wanted.size(); // the last place the piece may start
    // A first byte that is no letter has one form: the places to try are found by memchr.
    const char first = wanted.front();
    const bool letter = first >= 'a' && first <= 'z';
    for (std::size_t t = at; t <= last; ++t) {
        if (!letter) {
            const void* hit = std::memchr(text.data() + t, first, last - t + 1);
            if (!hit)
                return false;
            t = std::size_t(static_cast<const char*>(hit) - text.data());
        }
        std::size_t p = 0;
        while (p < wanted.size() && folded(text[t + p]) == wanted[p])
            ++p;
        if (p == wanted.size()) {
            *end = t + p;
            return true;
        }
    }
    return false;
}

} // namespace korvane::search
