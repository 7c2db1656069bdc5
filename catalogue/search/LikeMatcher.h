#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::search {

// SQLite's LIKE on UTF-8 text, without an ESCAPE clause: % matches any run of characters, _ one
// character, and letters compare without case for ASCII only, exactly as the engine does (which
// also ends the text at a NUL).
class LikeMatcher
{
public:
    explicit LikeMatcher(const QString& pattern);

    bool matches(std::string_view text) const;
    // A pattern of nothing but %: every text matches, only null does not.
    bool matchesEveryText() const;

private:
    // What lies between two %: characters (ASCII folded to lower case) and _, held as '\0'.
    struct Piece
    {
        std::string bytes;
        int characters = 0;
        bool ascii = true; // only ASCII characters, no _: found byte by byte
    };

    static bool matchesAt(const Piece& piece, std::string_view text, std::size_t at, std::size_t* end);
    // Where piece first fits in text from at on; its end in *end.
    static bool find(const Piece& piece, std::string_view text, std::size_t at, std::size_t* end);

    std::vector<Piece> m_pieces; // at least one; more than one when the pattern has a %
};

} // namespace korvane::search
