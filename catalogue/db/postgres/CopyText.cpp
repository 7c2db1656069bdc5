#include "catalogue/db/postgres/CopyText.h"

#include "core/AsciiWords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace korvane::postgres {

namespace {

// Whether one of eight bytes may need COPY's escape: a backslash or a byte up to CR (0x0D), which
// takes in tab and LF too; the few others are sorted out by each byte's own look.
bool anyMayNeedEscape(std::uint64_t word)
{
    using namespace words;
    return (anyByteBelow(word, 0x0E) | anyByteEqual(word, '\\')) != 0;
}

const char* escapeOf(char c)
{
    switch (c) {
    case '\\':
        return "\\\\";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// What one pass makes room for: twice its bytes, as every byte may be escaped, and no more, so that
// a huge value does not ask for twice its size at once.
constexpr qsizetype piece = 1 << 12;

// The bytes go straight into the room made at the end of out, not a run at a time through
// append, which cost more than the bytes themselves for the short values that most are.
void appendPiece(QByteArray& out, const char* text, qsizetype length)
{
    const qsizetype start = out.size();
    out.resize(start + 2 * length);
    char* const begin = out.data() + start;
    char* to = begin;
    qsizetype i = 0;
    while (i < length) {
        if (i + 8 <= length) {
            // Eight plain bytes are passed over at once; most values are nothing else.
            const std::uint64_t word = words::loadWord(text + i);
            if (!anyMayNeedEscape(word)) {
                std::memcpy(to, &word, sizeof word);
                to += sizeof word;
                i += 8;
                continue;
            }
        }
        for (const qsizetype end = std::min(i + 8, length); i < end; ++i) {
            if (const char* escaped = escapeOf(text[i])) {
                *to++ = escaped[0];
                *to++ = escaped[1];
            } else {
                *to++ = text[i];
            }
        }
    }
    out.resize(start + (to - begin));
}

} // namespace

void appendCopyEscaped(QByteArray& out, const char* text, qsizetype length)
{
    for (qsizetype at = 0; at < length; at += piece)
        appendPiece(out, text + at, std::min(piece, length - at));
}

} // namespace korvane::postgres
