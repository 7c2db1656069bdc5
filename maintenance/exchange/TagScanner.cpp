#include "maintenance/exchange/TagScanner.h"

#include "catalogue/Error.h"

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

int lineOf(const char* begin, const char* at)
{
    int line = 1;
    for (const char* p = begin; p < at; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n')))
            ++line;
    }
    return line;
}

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

QByteArray utf16LeToUtf8(const char* p, const char* end)
{
    // Three bytes of UTF-8 at most for each UTF-16 unit.
    QByteArray out((end - p) / 2 * 3, Qt::Uninitialized);
    char* o = out.data();
    int line = 1;
    auto unitAt = [](const char* q) { return char16_t(quint8(q[0]) | (quint8(q[1]) << 8)); };
    auto broken = [&line]() {
        refuse(
            QCoreApplication::translate("korvane::exchange::detail", "交换文件第 %1 行：UTF-16 文本中有残缺的代理对。")
                .arg(line));
    };
    while (p < end) {
        const char16_t u = unitAt(p);
        p += 2;
        if (u < 0x80) {
            if (u == '\n')
                ++line;
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            const char16_t low = p < end ? unitAt(p) : 0;
            if (u > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
                broken();
            p += 2;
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
    }
    out.truncate(o - out.constData());
    return out;
}

void refuseNul(QByteArrayView text)
{
    if (const auto* nul = static_cast<const char*>(std::memchr(text.data(), 0, size_t(text.size()))))
        refuse(QCoreApplication::translate(
            "korvane::exchange::detail", "交换文件第 %1 行：文本中有 NUL 字符（U+0000），XML 不允许这个字符。")
                   .arg(lineOf(text.data(), nul)));
}

// The characters XML 1.0 allows in a document, by reference or not.
bool isXmlChar(char32_t c)
{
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
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '\'' || c == '"' || c == '&'
           || static_cast<unsigned char>(c) < 0x20;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool startsWithIgnoringCase(const char* p, const char* end, const char* prefix)
{
    const auto length = qsizetype(std::strlen(prefix));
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
    constexpr qsizetype limit = 40;
    QString text = QString::fromUtf8(bytes.first(std::min(bytes.size(), limit)));
    if (bytes.size() > limit)
        text += QChar(0x2026);
    return text;
}

} // namespace

const char* firstInvalidUtf8(const char* p, const char* end)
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
            return p;
        }
        if (end - p < length)
            return p;
        for (int i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if ((b & 0xC0) != 0x80)
                return p;
            c = (c << 6) | (b & 0x3F);
        }
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return p;
        p += length;
    }
    return nullptr;
}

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
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

QByteArrayView decodeToUtf8(const QByteArray& bytes, QByteArray& converted)
{
    if (bytes.isEmpty())
        refuse(QCoreApplication::translate("korvane::exchange::detail", "交换文件是空的。"));
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    const auto byteAt = [&](qsizetype i) { return i < bytes.size() ? quint8(p[i]) : -1; };

    if (byteAt(0) == 0x01 && find(p, std::min(end, p + 16), "TG!"))
        refuse(QCoreApplication::translate("korvane::exchange::detail",
            "文件是 ADO 以二进制格式（ADTG）保存的记录集，不是交换文件（ADO 以 XML 格式保存的"
            "记录集）。"));
    if (byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        p += 3;
    } else if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        if ((bytes.size() - 2) % 2 != 0)
            refuse(QCoreApplication::translate(
                "korvane::exchange::detail", "交换文件是 UTF-16 文本，字节数却是奇数：文件不完整或已损坏。"));
        converted = utf16LeToUtf8(p + 2, end);
        refuseNul(converted);
        return converted;
    } else if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        refuse(QCoreApplication::translate("korvane::exchange::detail",
            "交换文件是大端序（big-endian）的 UTF-16 文本，ADO 从不写这种文本；只能读入 UTF-8 "
            "和 UTF-16LE。"));
    } else if (byteAt(1) == 0x00 && byteAt(0) > 0) {
        refuse(QCoreApplication::translate("korvane::exchange::detail",
            "文件像是没有字节顺序标记（BOM）的 UTF-16 文本，或者是二进制文件：它不是交换文件。"));
    }

    if (const char* bad = firstInvalidUtf8(p, end)) {
        refuse(QCoreApplication::translate(
            "korvane::exchange::detail", "交换文件第 %1 行：文本不是有效的 UTF-8（字节 0x%2）。")
                   .arg(lineOf(p, bad))
                   .arg(quint8(*bad), 2, 16, QLatin1Char('0')));
    }
    const QByteArrayView text(p, end - p);
    refuseNul(text);
    return text;
}

TagScanner::TagScanner(QByteArrayView text)
    : m_begin(text.data())
    , m_end(text.data() + text.size())
    , m_pos(text.data())
{ }

int TagScanner::lineAt(qsizetype offset) const
{
    return lineOf(m_begin, m_begin + std::clamp<qsizetype>(offset, 0, m_end - m_begin));
}

void TagScanner::fail(qsizetype offset, const QString& reason) const
{
    // A reason may bring its own full stop.
    const bool ended = reason.endsWith(QChar(0x3002));
    refuse(QCoreApplication::translate("korvane::exchange::detail", "交换文件第 %1 行：%2%3")
               .arg(lineAt(offset))
               .arg(reason, ended ? QString() : QCoreApplication::translate("korvane::exchange::detail", "。")));
}

void TagScanner::skipWhiteSpace()
{
    while (m_pos < m_end && isSpace(*m_pos))
        ++m_pos;
}

RawName TagScanner::readName(const char* what)
{
    const char* start = m_pos;
    while (m_pos < m_end && !endsName(*m_pos))
        ++m_pos;
    if (m_pos == start) {
        if (atEnd())
            fail(m_pos - m_begin,
                QCoreApplication::translate("korvane::exchange::detail", "此处应是%1，文件却已结束（可能不完整）")
                    .arg(QCoreApplication::translate("korvane::exchange::detail", what)));
        fail(m_pos - m_begin,
            QCoreApplication::translate("korvane::exchange::detail", "此处应是%1，却是“%2”")
                .arg(QCoreApplication::translate("korvane::exchange::detail", what), shown(QByteArrayView(m_pos, 1))));
    }
    RawName name;
    name.qualified = QByteArrayView(start, m_pos - start);
    const auto colon = name.qualified.indexOf(':');
    if (colon < 0) {
        name.local = name.qualified;
    } else {
        name.prefix = name.qualified.first(colon);
        name.local = name.qualified.sliced(colon + 1);
        if (name.prefix.isEmpty() || name.local.isEmpty())
            fail(start - m_begin, QCoreApplication::translate("korvane::exchange::detail", "名称“%1”格式错误")
                                      .arg(shown(name.qualified)));
    }
    return name;
}

void TagScanner::next(Tag& tag)
{
    tag.attributes.clear();
    tag.selfClosing = false;
    for (;;) {
        skipWhiteSpace();
        tag.offset = m_pos - m_begin;
        if (atEnd()) {
            tag.kind = Tag::Kind::EndOfInput;
            return;
        }
        if (*m_pos != '<') {
            const char* stop = m_pos;
            while (stop < m_end && *stop != '<' && *stop != '\n' && *stop != '\r')
                ++stop;
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "标签之外有文本：“%1”")
                                 .arg(shown(QByteArrayView(m_pos, stop - m_pos))));
        }
        if (startsWithIgnoringCase(m_pos, m_end, "<!--")) {
            const char* close = find(m_pos + 4, m_end, "-->");
            if (!close)
                fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "注释没有结束（缺少“-->”）"));
            m_pos = close + 3;
            continue;
        }
        if (startsWithIgnoringCase(m_pos, m_end, "<?")) {
            const char* close = find(m_pos + 2, m_end, "?>");
            if (!close)
                fail(tag.offset,
                    QCoreApplication::translate("korvane::exchange::detail", "处理指令没有结束（缺少“?>”）"));
            m_pos = close + 2;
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
        if (startsWithIgnoringCase(m_pos, m_end, "<!"))
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "不应有的标记“<!”"));
        break;
    }

    ++m_pos;
    if (m_pos < m_end && *m_pos == '/') {
        ++m_pos;
        tag.kind = Tag::Kind::End;
        tag.name = readName(QT_TRANSLATE_NOOP("korvane::exchange::detail", "元素名"));
        skipWhiteSpace();
        if (atEnd() || *m_pos != '>')
            fail(atEnd() ? tag.offset : m_pos - m_begin,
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
            if (m_pos + 1 >= m_end || m_pos[1] != '>')
                fail(m_pos - m_begin,
                    QCoreApplication::translate("korvane::exchange::detail", "标签 <%1> 中的“/”后面不是“>”")
                        .arg(shown(tag.name.qualified)));
            m_pos += 2;
            tag.selfClosing = true;
            return;
        }
        if (*m_pos == '<')
            fail(tag.offset, QCoreApplication::translate("korvane::exchange::detail", "标签 <%1> 没有闭合（缺少“>”？）")
                                 .arg(shown(tag.name.qualified)));
        if (m_pos == beforeSpace)
            fail(m_pos - m_begin,
                QCoreApplication::translate("korvane::exchange::detail", "<%1> 的属性之间应有空白，却是“%2”")
                    .arg(shown(tag.name.qualified), shown(QByteArrayView(m_pos, 1))));

        if (tag.attributes.size() >= size_t(maxAttributes))
            fail(tag.offset, QCoreApplication::translate(
                                 "korvane::exchange::detail", "标签 <%1> 的属性超过 %2 个，交换文件里没有这样的标签。")
                                 .arg(shown(tag.name.qualified))
                                 .arg(maxAttributes));
        RawAttribute attribute;
        attribute.offset = m_pos - m_begin;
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
        if (!close)
            fail(attribute.offset,
                QCoreApplication::translate("korvane::exchange::detail", "属性 %1 的值缺少结束引号（可能不完整）")
                    .arg(shown(attribute.name.qualified)));
        attribute.value = QByteArrayView(m_pos, close - m_pos);
        if (const auto* lt = static_cast<const char*>(std::memchr(m_pos, '<', size_t(close - m_pos))))
            fail(lt - m_begin,
                QCoreApplication::translate("korvane::exchange::detail", "属性 %1 的值中有“<”（缺少结束引号？）")
                    .arg(shown(attribute.name.qualified)));
        attribute.hasReference = std::memchr(m_pos, '&', size_t(close - m_pos)) != nullptr;
        m_pos = close + 1;
        tag.attributes.push_back(attribute);
    }
}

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
        const auto* semicolon = static_cast<const char*>(std::memchr(amp, ';', size_t(limit - amp)));
        const qsizetype at = amp - m_begin;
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
                int digit;
                if (d >= '0' && d <= '9')
                    digit = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    digit = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    digit = d - 'A' + 10;
                else
                    fail(at, QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 格式错误")
                                 .arg(shown(body)));
                code = code * (hex ? 16 : 10) + char32_t(digit);
                if (code > 0x10FFFF)
                    fail(at,
                        QCoreApplication::translate("korvane::exchange::detail", "字符引用 &%1; 超出了 Unicode 的范围")
                            .arg(shown(body)));
            }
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
        p = semicolon + 1;
    }
}

QString TagScanner::value(const RawAttribute& attribute) const
{
    if (!attribute.hasReference)
        return textFromUtf8(attribute.value);
    QByteArray decoded;
    decoded.reserve(attribute.value.size());
    appendValueUtf8(attribute, decoded);
    return textFromUtf8(decoded);
}

} // namespace korvane::exchange::detail
