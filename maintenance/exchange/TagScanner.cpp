/*
 * Cuts the text of an exchange file into tags while holding only a window of it in memory. next
 * passes over white space, comments and processing instructions, then has readTag parse one tag;
 * if the window ends inside it, the tag is read again from its start after more has fetched
 * further text. Offsets count from the beginning of the whole text and survive this, whereas the
 * names and values in a Tag are views into m_text, void once the window moves, as next,
 * opensWithTag and releaseLongTag may make it do. Values stay undecoded until value or
 * appendValueUtf8 is called.
 */
#include "maintenance/exchange/TagScanner.h"

#include "core/Digits.h"
#include "core/Error.h"
#include "core/Excerpt.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace korvane::exchange::detail {

namespace {

[[noreturn]] void refuse(const QString& reason)
{
    throw korvane::Error(reason);
}

// Expects a code point that has passed isXmlChar, so neither a surrogate nor a value beyond
// 0x10FFFF reaches it. U+20AC, for example, takes the third branch and gives E2 82 AC.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        const char b[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        const char b[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
            char(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

// The characters XML 1.0 allows in a document, by reference or not.
bool isXmlChar(char32_t c)
{
    // Left out are the other control characters below 0x20, NUL among them, the surrogates, and
    // U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// A row has a value for each of at most 255 columns and a few attributes of its own; a tag of
// far more is no part of an exchange file, and each one read costs memory.
constexpr qsizetype maxAttributes = 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsName(char c)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xE5 would be negative there,
    // count as below 0x20 and cut a non-ASCII name short.
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '\'' || c == '"' || c == '&'
           || static_cast<unsigned char>(c) < 0x20;
}

char asciiLower(char c)
{
    // Bytes from 0x80 up pass unchanged, so UTF-8 sequences are compared exactly.
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool startsWithIgnoringCase(const char* p, const char* end, const char* prefix)
{
    const auto length = qsizetype(std::strlen(prefix));
    // The length is compared first, so nothing past end is looked at.
    return end - p >= length && equalsIgnoringCase(QByteArrayView(p, length), QByteArrayView(prefix, length));
}

const char* find(const char* p, const char* end, const char* needle)
{
    const auto length = qsizetype(std::strlen(needle));
    const char* hit = std::search(p, end, needle, needle + length);
    return hit == end ? nullptr : hit;
}

QString shown(QByteArrayView bytes)
{
    return excerpt(bytes, 40);
}

} // namespace

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

QString textFromUtf8(QByteArrayView utf8)
{
    // QString::fromUtf8 drops a leading byte-order mark, but at the start of a value these three
    // bytes are a character of the text, U+FEFF, which ConvertInitialBom keeps.
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

TagScanner::TagScanner(TextInput& input)
    : m_input(input)
{
    // Equal pointers mean an empty window; nothing is read until next or opensWithTag asks for
    // text.
    m_begin = m_end = m_pos = m_text.constData();
}

// Moves the place up to which lines are counted forward to offset, so that text already counted is
// not gone through again for the next tag. It cannot go back, as the text before it may have been
// dropped, and offset has to lie in the window.
int TagScanner::pinLine(qsizetype offset)
{
    Q_ASSERT(offset >= m_lineOffset);
    m_lines.advance(m_begin + (m_lineOffset - m_base), m_begin + (offset - m_base));
    m_lineOffset = offset;
    return m_lines.line;
}

LineCount TagScanner::linesAtEnd() const
{
    // Counts on a copy, so the pinned place stays where it is.
    LineCount count = m_lines;
    count.advance(m_begin + (m_lineOffset - m_base), m_end);
    return count;
}

int TagScanner::lineAt(qsizetype offset) const
{
    Q_ASSERT(offset >= m_lineOffset);
    // Keeps the range inside the window even where the assertion is compiled out.
    const qsizetype at = std::clamp<qsizetype>(offset, m_lineOffset, offsetOf(m_end));
    return m_lines.lineAt(m_begin + (m_lineOffset - m_base), m_begin + (at - m_base));
}

void TagScanner::fail(qsizetype offset, const QString& reason) const
{
    // While m_cut is set, what looks like an error may just be the end of the window, so next gets
    // a Cut and tries the tag again with more text.
    if (m_cut)
        throw Cut();
    failAtLine(lineAt(offset), reason);
}

void TagScanner::failAtLine(int line, const QString& reason) const
{
    // A reason may bring its own full stop.
    const bool ended = reason.endsWith(QChar(0x3002));
    refuse(QCoreApplication::translate("korvane::exchange::detail", "交换文件第 %1 行：%2%3")
               .arg(line)
               .arg(reason, ended ? QString() : QCoreApplication::translate("korvane::exchange::detail", "。")));
}

// Drops the text before keep, which m_pos is not before.
void TagScanner::drop(qsizetype keep)
{
    const qsizetype keepOffset = m_base + keep;
    // The lines in the text about to go have to be counted now, while its bytes are still there.
    if (m_lineOffset < keepOffset) {
        m_lines.advance(m_begin + (m_lineOffset - m_base), m_begin + keep);
        m_lineOffset = keepOffset;
    }
    if (keep == 0)
        return;
    // With m_base 1000, keep 300 and m_pos at index 350, the window afterwards begins at offset
    // 1300 and m_pos is at index 50.
    const qsizetype position = m_pos - m_begin - keep;
    const qsizetype kept = m_text.size() - keep;
    char* const data = m_text.data();
    std::memmove(data, data + keep, size_t(kept));
    m_text.resize(kept);
    m_base = keepOffset;
    m_begin = m_text.constData();
    m_end = m_begin + m_text.size();
    m_pos = m_begin + position;
}

// Gives back the memory that a very long tag made the buffer grow to; a smaller buffer is kept for
// reuse. The last tag's views are void after this, so its values must have been taken before.
void TagScanner::releaseLongTag()
{
    if (m_text.capacity() <= longValueBytes)
        return;
    drop(m_pos - m_begin);
    const qsizetype position = m_pos - m_begin;
    m_text.squeeze();
    m_begin = m_text.constData();
    m_end = m_begin + m_text.size();
    m_pos = m_begin + position;
}

// Drops the text before keep and reads on: at least as much again as is kept, so that a long tag
// is read again only a few times. False when the text has ended.
bool TagScanner::more(qsizetype keep)
{
    if (m_ended)
        return false;
    drop(keep);
    const qsizetype position = m_pos - m_begin;
    // With 3 MB kept, pieces are added until at least 3 MB more have come or the text ends; with
    // nothing kept, one piece will do. As the window at least doubles each time, the repeated
    // reading of a long tag stays within a small multiple of its length.
    const qsizetype kept = m_text.size();
    const auto rebase = [this, position] {
        m_begin = m_text.constData();
        m_end = m_begin + m_text.size();
        m_pos = m_begin + position;
    };
    // A piece at least; as much as is kept when a long tag is being read.
    do {
        // The count handed over is that of the window's end, where the new bytes will begin.
        const bool appended = m_input.appendTo(m_text, linesAtEnd());
        rebase();
        if (!appended) {
            m_ended = true;
            break;
        }
    } while (m_text.size() - kept < kept);
    return m_text.size() > kept;
}

// At least bytes from m_pos on, unless the text ends before.
void TagScanner::ensure(qsizetype bytes)
{
    // Text before m_pos is dropped on the way, so this is for use between tags, when no view is
    // needed any more.
    while (m_end - m_pos < bytes && more(m_pos - m_begin)) { }
}

// For white space between tags: it may read on and so move the window. Within a tag skipWhiteSpace
// takes its place, which leaves the views already stored intact.
void TagScanner::passWhiteSpace()
{
    for (;;) {
        while (m_pos < m_end && isSpace(*m_pos))
            ++m_pos;
        if (m_pos < m_end || !more(m_pos - m_begin))
            return;
    }
}

// Consumes nothing but white space, so next can follow as usual. An input that is empty or all
// white space gives false.
bool TagScanner::opensWithTag()
{
    passWhiteSpace();
    return m_pos < m_end && *m_pos == '<';
}

// Passes over a comment or a processing instruction, which may be long: only the last bytes,
// which may begin its close, are held while the rest is read.
void TagScanner::passBeyond(const char* close, qsizetype opening, int line, const QString& unclosed)
{
    const auto length = qsizetype(std::strlen(close));
    // The search begins after the opening, or '<!-->' would count as closed by its own dashes.
    const char* from = m_pos + opening;
    for (;;) {
        if (const char* hit = find(from, m_end, close)) {
            m_pos = hit + length;
            return;
        }
        // The opening may have been dropped by now, so its line comes from the caller instead of
        // being worked out from an offset.
        if (m_ended)
            failAtLine(line, unclosed);
        // For '-->' the last 2 bytes are kept, since one piece may end in '--' and the next begin
        // with '>'. The max keeps this from reaching back into the opening.
        m_pos = std::max(from, m_end - (length - 1));
        more(m_pos - m_begin);
        from = m_pos;
    }
}

bool TagScanner::atEnd()
{
    if (m_pos < m_end)
        return false;
    // More than a plain test: without this call next would not learn that the tag has to be read
    // again with more text.
    cut();
    return true;
}

void TagScanner::skipWhiteSpace()
{
    while (m_pos < m_end && isSpace(*m_pos))
        ++m_pos;
    if (m_pos == m_end)
        cut();
}

RawName TagScanner::readName(const char* what)
{
    const char* start = m_pos;
    while (m_pos < m_end && !endsName(*m_pos))
        ++m_pos;
    // A name that runs to the end of the window may go on in the next piece.
    if (m_pos == m_end)
        cut();
    if (m_pos == start) {
        if (atEnd())
            fail(offsetOf(m_pos),
                QCoreApplication::translate("korvane::exchange::detail", "此处应是%1，文件却已结束（可能不完整）")
                    .arg(QCoreApplication::translate("korvane::exchange::detail", what)));
        fail(offsetOf(m_pos),
            QCoreApplication::translate("korvane::exchange::detail", "此处应是%1，却是“%2”")
                .arg(QCoreApplication::translate("korvane::exchange::detail", what), shown(QByteArrayView(m_pos, 1))));
    }
    RawName name;
    name.qualified = QByteArrayView(start, m_pos - start);
    // Splits at the first colon: 'rs:number' gives the prefix rs and the local name number,
    // 'a:b:c' gives a and b:c, and ':x' or 'x:' is refused.
    const auto colon = name.qualified.indexOf(':');
    if (colon < 0) {
        name.local = name.qualified;
    } else {
        name.prefix = name.qualified.first(colon);
        name.local = name.qualified.sliced(colon + 1);
        if (name.prefix.isEmpty() || name.local.isEmpty())
            fail(offsetOf(start), QCoreApplication::translate("korvane::exchange::detail", "名称“%1”格式错误")
                                      .arg(shown(name.qualified)));
    }
    return name;
}

// Fills tag with the next start or end tag, or with EndOfInput. The caller may pass the same Tag
// again, as what the previous one left in it is cleared first.
void TagScanner::next(Tag& tag)
{
    for (;;) {
        tag.attributes.clear();
        tag.selfClosing = false;
        passWhiteSpace();
        tag.offset = offsetOf(m_pos);
        // Pinned at the tag's start, so that a later error in this tag, even one met while
        // decoding a value, lies at or after the counted place, as lineAt requires.
        tag.line = pinLine(tag.offset);
        if (m_pos == m_end) {
            tag.kind = Tag::Kind::EndOfInput;
            return;
        }
        // Enough to tell what begins here, and to show text that should not be here.
        constexpr qsizetype shownBytes = 41;
        // This is one byte more than shown() asks excerpt for, and covers the longest openings
        // tested below, the nine bytes of '<!DOCTYPE' and '<![CDATA['. It may move the window, but
        // tag.offset stays right.
        ensure(shownBytes);
        if (*m_pos != '<') {
            const char* stop = m_pos;
            while (stop < m_end && stop - m_pos < shownBytes && *stop != '<' && *stop != '\n' && *stop != '\r')
                ++stop;
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "标签之外有文本：“%1”")
                                 .arg(shown(QByteArrayView(m_pos, stop - m_pos))));
        }
        if (startsWithIgnoringCase(m_pos, m_end, "<!--")) {
            passBeyond("-->", 4, tag.line,
                QCoreApplication::translate("korvane::exchange::detail", "注释没有结束（缺少“-->”）"));
            continue;
        }
        if (startsWithIgnoringCase(m_pos, m_end, "<?")) {
            passBeyond("?>", 2, tag.line,
                QCoreApplication::translate("korvane::exchange::detail", "处理指令没有结束（缺少“?>”）"));
            continue;
        }
        if (startsWithIgnoringCase(m_pos, m_end, "<!DOCTYPE"))
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail",
                                 "有 DOCTYPE 声明，交换文件里没有这种声明（文档类型声明和实体声明一律"
                                 "拒绝）"));
        if (startsWithIgnoringCase(m_pos, m_end, "<!ENTITY"))
            fail(tag.offset,
                QCoreApplication::translate("korvane::exchange::detail", "有实体声明（<!ENTITY），不予接受"));
        if (startsWithIgnoringCase(m_pos, m_end, "<![CDATA["))
            fail(tag.offset,
                QCoreApplication::translate("korvane::exchange::detail", "有 CDATA 段，交换文件里没有这种内容"));
        // Has to stay behind the exact forms above, or comments would be refused too and the
        // others would lose their own messages.
        if (startsWithIgnoringCase(m_pos, m_end, "<!"))
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "不应有的标记“<!”"));
        break;
    }
    // The tag is read from its start again, with more text, as long as it meets the end of what was read.
    for (;;) {
        // An index and not a pointer, since more may move the buffer.
        const qsizetype start = m_pos - m_begin;
        m_cut = false;
        try {
            readTag(tag);
            if (!m_cut)
                return;
        } catch (const Cut&) { }
        m_pos = m_begin + start;
        // Drops all that lies before the tag, which comes to index 0. The views gathered in the
        // failed attempt are void from here on, hence the clearing below.
        more(start);
        tag.attributes.clear();
        tag.selfClosing = false;
    }
}

// Parses the tag whose '<' next has found at m_pos. It fetches no text itself, so the views it
// stores all point into the same unmoved buffer.
void TagScanner::readTag(Tag& tag)
{
    ++m_pos;
    if (!atEnd() && *m_pos == '/') {
        ++m_pos;
        tag.kind = Tag::Kind::End;
        tag.name = readName(QT_TRANSLATE_NOOP("korvane::exchange::detail", "元素名"));
        skipWhiteSpace();
        // White space before the '>' is allowed, but nothing else: '</a >' passes and '</a b>'
        // fails.
        if (atEnd() || *m_pos != '>')
            fail(atEnd() ? tag.offset : offsetOf(m_pos),
                QCoreApplication::translate("korvane::exchange::detail", "结束标签 </%1> 缺少闭合的“>”")
                    .arg(shown(tag.name.qualified)));
        ++m_pos;
        return;
    }

    tag.kind = Tag::Kind::Start;
    tag.name = readName(QT_TRANSLATE_NOOP("korvane::exchange::detail", "元素名"));
    for (;;) {
        const char* beforeSpace = m_pos;
        skipWhiteSpace();
        if (atEnd())
            fail(tag.offset,
                QCoreApplication::translate("korvane::exchange::detail", "文件在标签 <%1> 之内就结束了（可能不完整）")
                    .arg(shown(tag.name.qualified)));
        if (*m_pos == '>') {
            ++m_pos;
            return;
        }
        if (*m_pos == '/') {
            // A '/' as the last byte of the window decides nothing yet, as its '>' may come with
            // the next piece.
            if (m_pos + 1 >= m_end || m_pos[1] != '>') {
                if (m_pos + 1 >= m_end)
                    cut();
                fail(offsetOf(m_pos),
                    QCoreApplication::translate("korvane::exchange::detail", "标签 <%1> 中的“/”后面不是“>”")
                        .arg(shown(tag.name.qualified)));
            }
            m_pos += 2;
            tag.selfClosing = true;
            return;
        }
        if (*m_pos == '<')
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "标签 <%1> 没有闭合（缺少“>”？）")
                                 .arg(shown(tag.name.qualified)));
        // No white space was skipped since the last name or value: a='1'b='2' ends up here at the
        // b. The tests for '>' and '/' come earlier because those may follow directly.
        if (m_pos == beforeSpace)
            fail(offsetOf(m_pos),
                QCoreApplication::translate("korvane::exchange::detail", "<%1> 的属性之间应有空白，却是“%2”")
                    .arg(shown(tag.name.qualified), shown(QByteArrayView(m_pos, 1))));

        // Tested before the attribute is read, so 1024 attributes pass and one more is refused.
        if (tag.attributes.size() >= size_t(maxAttributes))
            fail(tag.offset, QCoreApplication::translate(
                                 "korvane::exchange::detail", "标签 <%1> 的属性超过 %2 个，交换文件里没有这样的标签。")
                                 .arg(shown(tag.name.qualified))
                                 .arg(maxAttributes));
        RawAttribute attribute;
        attribute.offset = offsetOf(m_pos);
        attribute.name = readName(QT_TRANSLATE_NOOP("korvane::exchange::detail", "属性名"));
        skipWhiteSpace();
        if (atEnd() || *m_pos != '=')
            fail(attribute.offset, QCoreApplication::translate("korvane::exchange::detail", "<%2> 的属性 %1 没有值")
                                       .arg(shown(attribute.name.qualified), shown(tag.name.qualified)));
        ++m_pos;
        skipWhiteSpace();
        if (atEnd() || (*m_pos != '\'' && *m_pos != '"'))
            fail(attribute.offset,
                QCoreApplication::translate("korvane::exchange::detail", "属性 %1 的值没有用引号括起来")
                    .arg(shown(attribute.name.qualified)));
        const char quote = *m_pos++;
        const auto* close = static_cast<const char*>(std::memchr(m_pos, quote, size_t(m_end - m_pos)));
        if (!close) {
            cut();
            fail(attribute.offset,
                QCoreApplication::translate("korvane::exchange::detail", "属性 %1 的值缺少结束引号（可能不完整）")
                    .arg(shown(attribute.name.qualified)));
        }
        attribute.value = QByteArrayView(m_pos, close - m_pos);
        // XML allows no '<' in a value, and one here reveals a missing quote: in a='1><b c='2' the
        // quote before the 2 closes the value of a, which has then taken in the next tag's '<'.
        if (const auto* lt = static_cast<const char*>(std::memchr(m_pos, '<', size_t(close - m_pos))))
            fail(offsetOf(lt),
                QCoreApplication::translate("korvane::exchange::detail", "属性 %1 的值中有“<”（缺少结束引号？）")
                    .arg(shown(attribute.name.qualified)));
        // Lets value and appendValueUtf8 take a value without '&' as it stands.
        attribute.hasReference = std::memchr(m_pos, '&', size_t(close - m_pos)) != nullptr;
        m_pos = close + 1;
        tag.attributes.push_back(attribute);
    }
}

// Appends to out without clearing it; when a reference is refused, what was decoded before it
// stays there. The attribute's view must still be valid, so call this before the scanner moves on.
void TagScanner::appendValueUtf8(const RawAttribute& attribute, QByteArray& out) const
{
    const char* p = attribute.value.data();
    const char* end = p + attribute.value.size();
    if (!attribute.hasReference) {
        out.append(p, end - p);
        return;
    }
    while (p < end) {
        const auto* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!amp) {
            out.append(p, end - p);
            return;
        }
        out.append(p, amp - p);
        // The longest reference worth reading is a character reference with some leading zeros.
        const char* limit = std::min(end, amp + 40);
        // The ';' has to lie within 40 bytes counted from the '&', so a stray '&' does not set off
        // a search through a long value.
        const auto* semicolon = static_cast<const char*>(std::memchr(amp, ';', size_t(limit - amp)));
        const qsizetype at = offsetOf(amp);
        if (!semicolon)
            fail(at, QCoreApplication::translate(
                         "korvane::exchange::detail", "%1 的值中的“&”不是引用的开头（“&”本身应写作 &amp;）")
                         .arg(shown(attribute.name.qualified)));
        const QByteArrayView body(amp + 1, semicolon - amp - 1);
        if (body.startsWith('#')) {
            const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
            const QByteArrayView digits = body.sliced(hex ? 2 : 1);
            if (digits.isEmpty())
                fail(at, QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 没有数字")
                             .arg(shown(body)));
            char32_t code = 0;
            for (char d : digits) {
                const int digit = digitValue(d, hex ? 16 : 10);
                if (digit < 0)
                    fail(at, QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 格式错误")
                                 .arg(shown(body)));
                code = code * (hex ? 16 : 10) + char32_t(digit);
                // Checked after each digit, so code is at most 0x10FFFF when it is multiplied and
                // cannot overflow. For '#x26' the steps are 2, then 2 * 16 + 6 = 38, which is '&'.
                if (code > 0x10FFFF)
                    fail(at,
                        QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 超出了 Unicode 的范围")
                            .arg(shown(body)));
            }
            // isXmlChar would refuse these as well; the separate test gives them a message of
            // their own.
            if (code >= 0xD800 && code <= 0xDFFF)
                fail(at, QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 表示代理项，不是字符")
                             .arg(shown(body)));
            if (!isXmlChar(code))
                fail(
                    at, QCoreApplication::translate(
                            "korvane::exchange::detail", "字符引用 &%1; 表示 U+%2，XML 不允许这个字符。")
                            .arg(shown(body), QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            appendUtf8(out, code);
        } else if (body == "amp") {
            out.append('&');
        } else if (body == "lt") {
            out.append('<');
        } else if (body == "gt") {
            out.append('>');
        } else if (body == "quot") {
            out.append('"');
        } else if (body == "apos") {
            out.append('\'');
        } else {
            fail(at, QCoreApplication::translate("korvane::exchange::detail",
                         "不允许实体引用 &%1;（只允许 &amp; &lt; &gt; &quot; &apos; 和字符引用）")
                         .arg(shown(body)));
        }
        // What was decoded is not looked at again: '&#x26;lt;' gives the four characters '&lt;'
        // and not '<'.
        p = semicolon + 1;
    }
}

QString TagScanner::value(const RawAttribute& attribute) const
{
    if (!attribute.hasReference)
        return textFromUtf8(attribute.value);
    QByteArray decoded;
    // Enough for the whole result, as each accepted reference is longer than the UTF-8 it stands
    // for.
    decoded.reserve(attribute.value.size());
    appendValueUtf8(attribute, decoded);
    return textFromUtf8(decoded);
}

} // namespace korvane::exchange::detail
