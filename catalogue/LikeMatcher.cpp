#include "catalogue/LikeMatcher.h"

#include <QByteArray>

namespace korvane::catalogue {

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
            ++i;
            continue;
        }
        const std::size_t next = nextCharacter(text, i);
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

    // The last piece covers a fixed number of characters, so it can only sit at the very end.
    const Piece& last = m_pieces.back();
    std::vector<std::size_t> starts;
    for (std::size_t t = at; t < text.size(); t = nextCharacter(text, t))
        starts.push_back(t);
    if (std::size_t(last.characters) > starts.size())
        return false;
    const std::size_t lastStart
        = last.characters == 0 ? text.size() : starts[starts.size() - std::size_t(last.characters)];
    if (!matchesAt(last, text, lastStart, &end) || end != text.size())
        return false;

    // Each piece in between is placed as early as it fits: an earlier place never hurts the rest.
    const std::string_view middle = text.substr(0, lastStart);
    for (std::size_t i = 1; i + 1 < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.bytes.empty())
            continue;
        bool found = false;
        for (std::size_t t = at; t < middle.size(); t = nextCharacter(middle, t)) {
            if (matchesAt(piece, middle, t, &end)) {
                at = end;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace korvane::catalogue
