#include "catalogue/db/postgres/CopyText.h"

#include "core/AsciiWords.h"

#include <algorithm>
#include <cstdint>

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

} // namespace

void appendCopyEscaped(QByteArray& out, const char* text, qsizetype length)
{
    qsizetype plain = 0; // where the bytes not yet appended begin
    qsizetype i = 0;
    while (i < length) {
        // Eight plain bytes are passed over at once; most values are nothing else.
        if (i + 8 <= length && !anyMayNeedEscape(words::loadWord(text + i))) {
            i += 8;
            continue;
        }
        const qsizetype end = std::min(i + 8, length);
        for (; i < end; ++i) {
            const char* escaped = escapeOf(text[i]);
            if (!escaped)
                continue;
            // The run of bytes that need no escape goes in at once.
            out.append(text + plain, i - plain);
            out.append(escaped, 2);
            plain = i + 1;
        }
    }
    out.append(text + plain, length - plain);
}

} // namespace korvane::postgres
