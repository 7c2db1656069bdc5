#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How SQLite's LIKE reads UTF-8 text character by character, for the matchers that must agree
// with it byte for byte.
namespace korvane::search::like {

inline char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string folded(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = folded(c);
    return result;
}

inline bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the character that starts at at ends. A lead byte takes every continuation byte after
// it, and a stray continuation byte is a character of its own, as the engine reads them.
inline std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    std::size_t next = at + 1;
    if (static_cast<unsigned char>(text[at]) >= 0xC0)
        while (next < text.size() && isContinuation(text[next]))
            ++next;
    return next;
}

} // namespace korvane::search::like
