/*
 * Reads a file from a ByteSource piece by piece and hands it on as UTF-8, whether it was UTF-8 or
 * UTF-16LE. start() comes first, as it settles the encoding from the opening bytes and drops the
 * byte order mark; after that each appendTo() runs step() until some text comes out. Bytes of a
 * character cut by the end of a piece stay at the front of m_raw and are joined by the next read.
 * A fault found in the text is recorded rather than thrown on the spot: drain() reads the rest,
 * and refuseIfFaulty() then picks which fault to report.
 */
#include "maintenance/exchange/TextInput.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::exchange::detail {

namespace {

[[noreturn]] void refuse(const QString& reason)
{
    throw korvane::Error(reason);
}

// At most one of the two is set; both are null when the bytes are whole, valid UTF-8.
struct Utf8Scan
{
    const char* bad = nullptr; // the first sequence that is not UTF-8
    const char* tail = nullptr; // a sequence the bytes end inside
};

Utf8Scan scanUtf8(const char* p, const char* end)
{
    while (p < end) {
        // Long runs of ASCII go eight bytes at a time.
        while (end - p >= 8) {
            quint64 chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const auto b0 = static_cast<unsigned char>(*p);
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t c;
        // C0 and C1 could only begin overlong forms, and F5 and up would pass U+10FFFF, so neither
        // is accepted as a lead byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
        } else {
            return {p, nullptr};
        }
        // Tested before the continuation bytes, so a short sequence is reported as a tail even if
        // the bytes present are already wrong. The caller decides: with more bytes it is scanned
        // again, at the end of the file it is broken.
        if (end - p < length)
            return {nullptr, p};
        for (int i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if ((b & 0xC0) != 0x80)
                return {p, nullptr};
            c = (c << 6) | (b & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, which needs one
        // byte, and ED A0 80 decodes to the surrogate U+D800.
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return {p, nullptr};
        p += length;
    }
    return {};
}

const char* find(const char* p, const char* end, const char* needle)
{
    const auto length = qsizetype(std::strlen(needle));
    const char* hit = std::search(p, end, needle, needle + length);
    return hit == end ? nullptr : hit;
}

// The bytes read before the encoding is told: enough for every mark and signature.
constexpr qsizetype headBytes = 16;

// The number of CR and LF in [p, end); anyCr tells whether a CR was among them. The count runs
// over every byte of the text, so it goes sixteen (or eight) bytes at a time.
int countBreaks(const char* p, const char* end, bool& anyCr)
{
    int breaks = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i crs = _mm_setzero_si128();
    while (end - p >= 16) {
        // Each byte of the sum counts up to 255 matches before it is added up.
        __m128i sum = _mm_setzero_si128();
        const qsizetype blocks = std::min<qsizetype>((end - p) / 16, 255);
        for (qsizetype i = 0; i < blocks; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i isCr = _mm_cmpeq_epi8(v, cr);
            // A match is 0xFF, that is -1, so subtracting it adds one to that byte's count.
            sum = _mm_sub_epi8(sum, _mm_or_si128(_mm_cmpeq_epi8(v, lf), isCr));
            crs = _mm_or_si128(crs, isCr);
        }
        // Adds up the bytes of each half into a 64-bit lane. A half is at most 8 * 255 = 2040, so
        // its low 16 bits hold it all; word 4 is the start of the upper half.
        const __m128i total = _mm_sad_epu8(sum, _mm_setzero_si128());
        breaks += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4);
    }
    anyCr = anyCr || _mm_movemask_epi8(crs) != 0;
#else
    // The top bit of each byte that equals the pattern's; their number by one multiplication.
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr quint64 ones = 0x0101010101010101ULL;
    const auto matches = [](quint64 v, quint64 pattern) {
        // A byte equal to the pattern becomes zero. Adding 0x7F to the low seven bits sets the top
        // bit for any other value without carrying into the next byte, and "| x" covers bytes such
        // as 0x80 whose low bits are zero; the inversion leaves 0x80 only where the byte was zero.
        const quint64 x = v ^ pattern;
        return ~(((x & low7) + low7) | x | low7);
    };
    for (; end - p >= 8; p += 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        const quint64 isCr = matches(v, ones * '\r');
        const quint64 both = matches(v, ones * '\n') | isCr;
        if (both == 0)
            continue;
        // Each match is now a 1 in its own byte, and the multiplication gathers their sum, at most
        // 8, in the top byte.
        breaks += int(((both >> 7) * ones) >> 56);
        anyCr = anyCr || isCr != 0;
    }
#endif
    for (; p < end; ++p) {
        breaks += int(*p == '\n') + int(*p == '\r');
        anyCr = anyCr || *p == '\r';
    }
    return breaks;
}

} // namespace

// Moves the count over [p, end). CR, LF and CR LF are each one break, even when CR LF is split
// between two calls: "a\r" adds one and sets afterCr, then "\nb" counts its LF and takes it off
// again. An empty range must leave afterCr as it is, and has no last byte to look at.
void LineCount::advance(const char* p, const char* end)
{
    if (p >= end)
        return;
    bool anyCr = false;
    int breaks = countBreaks(p, end, anyCr);
    // A CR LF is one break.
    if (afterCr && *p == '\n')
        --breaks;
    // countBreaks() took each CR LF as two, so "x\r\ny\r" gives 3 and comes down to 2 here. A CR
    // in last place is left to afterCr. Text with LF alone skips this second pass.
    if (anyCr) {
        for (auto* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p))); cr && cr + 1 < end;
             cr = static_cast<const char*>(std::memchr(cr + 1, '\r', size_t(end - cr - 1)))) {
            if (cr[1] == '\n')
                --breaks;
        }
    }
    line += breaks;
    afterCr = end[-1] == '\r';
}

// Works on a copy, so a fault can be placed without moving the count itself; p must be where this
// count stands.
int LineCount::lineAt(const char* p, const char* at) const
{
    LineCount count = *this;
    count.advance(p, at);
    return count.line;
}

// Null when all is valid. The range is taken as complete, so a sequence cut by its end counts as
// invalid too.
const char* firstInvalidUtf8(const char* p, const char* end)
{
    const Utf8Scan scan = scanUtf8(p, end);
    return scan.bad ? scan.bad : scan.tail;
}

// The room beyond one chunk keeps a read from being asked for zero bytes, which readMore() would
// take for the end: start() leaves at most chunk + 15 bytes in the buffer, and a step at most 3.
TextInput::TextInput(ByteSource& source, qsizetype chunkBytes)
    : m_source(source)
    , m_chunk(std::max<qsizetype>(chunkBytes, 1))
    , m_raw(new char[size_t(m_chunk + headBytes + 4)])
    , m_capacity(m_chunk + headBytes + 4)
{ }

TextInput::~TextInput() = default;

void TextInput::readMore()
{
    const qsizetype got = m_source.read(m_raw.get() + m_size, std::min(m_chunk, m_capacity - m_size));
    if (got == 0)
        m_ended = true;
    m_size += got;
    m_bodyBytes += got;
}

void TextInput::start()
{
    while (m_size < headBytes && !m_ended)
        readMore();
    if (m_size == 0)
        refuse(QCoreApplication::translate("korvane::exchange::detail", "交换文件是空的。"));
    const char* p = m_raw.get();
    // Gives -1 past the end, so a file of one byte does not look as if a zero byte followed it.
    const auto byteAt = [&](qsizetype i) { return i < m_size ? quint8(p[i]) : -1; };
    // Comes before the test for a zero second byte, which a file starting 01 00 would also meet,
    // with a less exact message.
    if (byteAt(0) == 0x01 && find(p, p + std::min(m_size, headBytes), "TG!")) {
        m_refusal = QCoreApplication::translate("korvane::exchange::detail",
            "文件是 ADO 以二进制格式（ADTG）保存的记录集，不是交换文件（ADO 以 XML 格式保存的"
            "记录集）。");
    } else if (byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        m_encoding = Encoding::Utf8;
        m_markBytes = 3;
    } else if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        m_encoding = Encoding::Utf16Le;
        m_markBytes = 2;
    } else if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        m_refusal = QCoreApplication::translate("korvane::exchange::detail",
            "交换文件是大端序（big-endian）的 UTF-16 文本，ADO 从不写这种文本；只能读入 UTF-8 "
            "和 UTF-16LE。");
    } else if (byteAt(1) == 0x00 && byteAt(0) > 0) {
        m_refusal = QCoreApplication::translate("korvane::exchange::detail",
            "文件像是没有字节顺序标记（BOM）的 UTF-16 文本，或者是二进制文件：它不是交换文件。");
    } else {
        m_encoding = Encoding::Utf8;
    }
    // The mark is neither text nor part of the body whose bytes are counted.
    keepFrom(m_markBytes);
    m_bodyBytes -= m_markBytes;
    if (m_refusal)
        drain();
}

// The size of the text in UTF-8, known ahead only when the file is UTF-8 already: the length of
// converted UTF-16 depends on its characters.
std::optional<qsizetype> TextInput::textSize() const
{
    const std::optional<qint64> bytes = m_source.size();
    // The kernel's own files report no size at all.
    if (m_encoding != Encoding::Utf8 || !bytes || *bytes <= m_markBytes)
        return std::nullopt;
    return qsizetype(*bytes - m_markBytes);
}

void TextInput::keepFrom(qsizetype consumed)
{
    std::memmove(m_raw.get(), m_raw.get() + consumed, size_t(m_size - consumed));
    m_size -= consumed;
}

QString TextInput::nulAt(int line) const
{
    return QCoreApplication::translate(
        "korvane::exchange::detail", "交换文件第 %1 行：文本中有 NUL 字符（U+0000），XML 不允许这个字符。")
        .arg(line);
}

void TextInput::stepUtf8(QByteArray* text)
{
    const char* p = m_raw.get();
    const char* end = p + m_size;
    const Utf8Scan scan = scanUtf8(p, end);
    // A sequence cut by the end of a piece waits for the rest; at the end of the file it is broken.
    const char* bad = scan.bad ? scan.bad : (m_ended ? scan.tail : nullptr);
    const char* stop = bad ? bad : (scan.tail ? scan.tail : end);
    if (!m_nul) {
        // Only the first NUL is kept. m_lines stands at p here, so the line must be worked out
        // before the count moves on.
        if (const auto* nul = static_cast<const char*>(std::memchr(p, 0, size_t(stop - p))))
            m_nul = nulAt(m_lines.lineAt(p, nul));
    }
    if (bad) {
        m_broken = QCoreApplication::translate(
            "korvane::exchange::detail", "交换文件第 %1 行：文本不是有效的 UTF-8（字节 0x%2）。")
                       .arg(m_lines.lineAt(p, bad))
                       .arg(quint8(*bad), 2, 16, QLatin1Char('0'));
        return;
    }
    // Text handed over is counted by the caller, who passes the new count to the next appendTo();
    // text held back is counted here.
    if (text && !faulty())
        text->append(p, stop - p);
    else
        m_lines.advance(p, stop);
    keepFrom(stop - p);
}

void TextInput::stepUtf16(QByteArray* text)
{
    const char* p = m_raw.get();
    const char* end = p + m_size;
    // Three bytes of UTF-8 at most for each UTF-16 unit.
    m_converted.resize((end - p) / 2 * 3);
    char* const out = m_converted.data();
    char* o = out;
    auto unitAt = [](const char* q) { return char16_t(quint8(q[0]) | (quint8(q[1]) << 8)); };
    while (end - p >= 2) {
        const char16_t u = unitAt(p);
        if (u < 0x80) {
            if (u == '\n')
                ++m_utf16Line;
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A pair cut by the end of a piece waits for its second half.
            if (u <= 0xDBFF && end - p < 4 && !m_ended)
                break;
            // A high surrogate that ends the file gets 0 as its second half and so fails the test
            // below.
            const char16_t low = end - p >= 4 ? unitAt(p + 2) : 0;
            if (u > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
                m_broken = QCoreApplication::translate(
                    "korvane::exchange::detail", "交换文件第 %1 行：UTF-16 文本中有残缺的代理对。")
                               .arg(m_utf16Line);
                return;
            }
            p += 2;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written as F0 9F 98 80.
            // Its four bytes fit in the six reserved for two units.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
        p += 2;
    }
    if (!m_nul) {
        if (const auto* nul = static_cast<const char*>(std::memchr(out, 0, size_t(o - out))))
            m_nul = nulAt(m_lines.lineAt(out, nul));
    }
    if (text && !faulty())
        text->append(out, o - out);
    else
        m_lines.advance(out, o);
    // A last odd byte makes no unit: the count of bytes tells that fault.
    keepFrom(m_ended ? m_size : p - m_raw.get());
}

// Once m_ended is set, a step leaves nothing in m_raw, which is what lets drain() come to an end.
void TextInput::step(QByteArray* text)
{
    if (!m_ended)
        readMore();
    if (m_broken || m_encoding == Encoding::None) {
        // Only the count of bytes can still tell a fault that counts first.
        m_size = 0;
        return;
    }
    if (m_encoding == Encoding::Utf8)
        stepUtf8(text);
    else
        stepUtf16(text);
    if (m_broken)
        m_size = 0;
}

// The order is the ranking: an odd count of bytes, known only at the end of the file, is reported
// ahead of a broken sequence met earlier, and a NUL comes last.
void TextInput::refuseIfFaulty() const
{
    if (m_refusal)
        refuse(*m_refusal);
    if (m_encoding == Encoding::Utf16Le && m_bodyBytes % 2 != 0)
        refuse(QCoreApplication::translate(
            "korvane::exchange::detail", "交换文件是 UTF-16 文本，字节数却是奇数：文件不完整或已损坏。"));
    if (m_broken)
        refuse(*m_broken);
    if (m_nul)
        refuse(*m_nul);
}

// Returns true once text has grown, and false when the input is used up and no fault was recorded.
// linesAtEnd must be the count at the end of the text handed over so far, since lines in messages
// are counted from it.
bool TextInput::appendTo(QByteArray& text, const LineCount& linesAtEnd)
{
    m_lines = linesAtEnd;
    const qsizetype before = text.size();
    // A step can add nothing, as when a piece holds only the first byte of a character, so one
    // step may not be enough.
    while (text.size() == before) {
        if (m_ended && m_size == 0) {
            refuseIfFaulty();
            return false;
        }
        step(&text);
        if (faulty())
            drain();
    }
    return true;
}

// Checks what is left of the file without handing it over, so that a fault past the point where
// the caller stopped is still reported.
void TextInput::finish(const LineCount& linesAtEnd)
{
    // After a fault the steps have moved m_lines on themselves, and the caller's count would set
    // it back.
    if (!faulty())
        m_lines = linesAtEnd;
    drain();
}

void TextInput::drain()
{
    while (!m_ended || m_size > 0)
        step(nullptr);
    refuseIfFaulty();
}

} // namespace korvane::exchange::detail
