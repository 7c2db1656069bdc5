/*
 * Turns columns and rows into the XML text of an exchange file and hands it to a QIODevice in
 * blocks. The constructor settles each column's attribute name and writes the schema at once; each
 * writeRow then appends one tag to m_buffer, which is flushed after a row that makes it large, and
 * finish closes the open elements. Rows come as QString values through appendAttribute and
 * appendEscaped, or as UTF-8 through escapeUtf8 and put; both paths must count m_lineChars alike,
 * since that count decides where a tag is broken. The device is held by reference and has to
 * outlive the writer.
 */
#include "maintenance/exchange/RecordsetWriter.h"

#include "core/AsciiWords.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>

namespace korvane::exchange {

namespace {

// A tag is broken before the next attribute once its line is past this, so a line can run over by
// a whole attribute.
constexpr qsizetype wrapAfterChars = 100;
// Compared only after a whole row, so the buffer can pass it by the row just added; the
// constructor reserves twice as much to leave room for that.
constexpr qsizetype flushAtBytes = qsizetype(256) * 1024;
constexpr qint64 memoMaxLength = 536870910;

// How one ASCII character is written in a value: length 0 means it goes as it stands, otherwise
// the first length bytes of text replace it.
struct Escape
{
    // The longest spelling has six characters. appendEscaped and the UTF-8 writeRow reserve six
    // bytes for each unit or byte of input on that ground, so a longer spelling here needs larger
    // factors there.
    char text[7] = {};
    quint8 length = 0;
};

// ADO's own spelling of the five characters, and references for TAB, CR and LF, which a reader
// would otherwise turn into spaces. Other control characters go as they stand, as ADO writes
// them: XML allows no reference to them.
constexpr std::array<Escape, 128> makeEscapes()
{
    std::array<Escape, 128> table {};
    auto set = [&table](int c, const char* text) {
        Escape& e = table[size_t(c)];
        e.length = 0;
        while (text[e.length]) {
            e.text[e.length] = text[e.length];
            ++e.length;
        }
    };
    set('\t', "&#x9;");
    set('\n', "&#xA;");
    set('\r', "&#xD;");
    set('\'', "&#x27;");
    set('"', "&#x22;");
    set('&', "&#x26;");
    set('<', "&#x3c;");
    set('>', "&#x3e;");
    return table;
}
constexpr std::array<Escape, 128> escapes = makeEscapes();

// Decides whether a name can stand as an attribute name in the rows. A colon is refused, as it
// would set off a namespace prefix; '2nd' fails on its first character, while 'a-2' passes.
// Characters beyond the BMP are refused because their surrogates are looked at one by one.
bool isUsableXmlName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'
                            || (c.unicode() >= 0x80 && !c.isSurrogate() && c.isLetter());
        const bool other = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'
                           || (c.unicode() >= 0x80 && !c.isSurrogate() && (c.isLetterOrNumber() || c.isMark()));
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// UTF-16 units each byte of UTF-8 starts: none for a continuation byte, two for the lead byte of
// four, which stands for a character beyond the BMP.
constexpr std::array<quint8, 256> makeUnits()
{
    std::array<quint8, 256> units {};
    for (int b = 0; b < 256; ++b)
        units[std::size_t(b)] = (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
    return units;
}
constexpr std::array<quint8, 256> unitsOf = makeUnits();

// Whether one of eight bytes is not ASCII, a control character or one of the five ADO spells.
bool needsALook(std::uint64_t word)
{
    using namespace words;
    // A flagged word is merely looked at byte by byte in escapeUtf8, so flagging too much costs
    // time, while missing a byte would let it go out unescaped or miscounted.
    return (anyNotAscii(word) | anyByteBelow(word, 0x20) | anyByteEqual(word, '\'') | anyByteEqual(word, '"')
               | anyByteEqual(word, '&') | anyByteEqual(word, '<') | anyByteEqual(word, '>'))
           != 0;
}

// The value's UTF-8 escaped as appendEscaped escapes its text, written at out and moved past it
// (out has room for six bytes a byte); gives the characters counted as UTF-16 units, as a line's
// length is counted there.
qsizetype escapeUtf8(char*& out, QByteArrayView value)
{
    const qsizetype length = value.size();
    const auto* in = reinterpret_cast<const unsigned char*>(value.data());
    qsizetype units = 0;
    qsizetype run = 0; // where the bytes not yet copied begin
    for (qsizetype i = 0; i < length;) {
        // Eight plain ASCII bytes are eight units and go as they stand, copied with their run.
        if (i + 8 <= length && !needsALook(words::loadWord(value.data() + i))) {
            i += 8;
            units += 8;
            continue;
        }
        for (const qsizetype stop = std::min(length, i + 8); i < stop; ++i) {
            const unsigned char c = in[i];
            units += unitsOf[c];
            // The table has 128 entries, so the test for 0x80 has to come before the lookup.
            if (c >= 0x80 || escapes[c].length == 0)
                continue;
            // For a<b the run 'a' is copied when '<' is met, the six bytes of its escape follow,
            // and 'b' goes with the last copy: eight bytes written, and 3 + 5 = 8 units counted.
            const Escape& e = escapes[c];
            std::memcpy(out, in + run, std::size_t(i - run));
            out += i - run;
            run = i + 1;
            std::memcpy(out, e.text, e.length);
            out += e.length;
            units += e.length - 1;
        }
    }
    std::memcpy(out, in + run, std::size_t(length - run));
    out += length - run;
    return units;
}

void put(char*& out, QByteArrayView bytes)
{
    std::memcpy(out, bytes.data(), std::size_t(bytes.size()));
    out += bytes.size();
}

} // namespace

bool writeWhole(QIODevice& out, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = out.write(bytes.data(), bytes.size());
        // Zero counts as a failure too, or a device that takes nothing would keep the loop
        // running.
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

RecordsetWriter::RecordsetWriter(QIODevice& out, std::vector<Column> columns)
    : m_out(out)
    , m_columns(std::move(columns))
{
    if (m_columns.empty())
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件至少要有一列。"));
    if (!m_out.isWritable())
        throw korvane::Error(
            QCoreApplication::translate("korvane::exchange", "无法写入交换文件：它没有以写入方式打开。"));

    // ADO names a column whose name is no usable attribute name after its ordinal.
    QSet<QString> taken;
    std::vector<QString> chosen(m_columns.size());
    // Columns with a usable name of their own claim it first, the earliest winning a clash. Only
    // then are names generated, so none takes a name that a later column owns: with columns 'a b'
    // and 'c0', the second keeps c0 and the first becomes c0_.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns[i];
        // The column's name is tried only when its attribute is unusable. A usable attribute that
        // is already taken leads straight to a generated name.
        QString name = isUsableXmlName(column.attribute) ? column.attribute
                       : isUsableXmlName(column.name)    ? column.name
                                                         : QString();
        if (!name.isEmpty() && !taken.contains(name.toCaseFolded())) {
            chosen[i] = name;
            taken.insert(name.toCaseFolded());
        }
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (chosen[i].isEmpty()) {
            QString name = QStringLiteral("c%1").arg(i);
            while (taken.contains(name.toCaseFolded()))
                name += u'_';
            chosen[i] = name;
            taken.insert(name.toCaseFolded());
        }
        Column& column = m_columns[i];
        column.attribute = chosen[i];
        column.number = int(i + 1);
        if (column.type.isEmpty())
            column.type = QStringLiteral("string");
        // Comes after the default type, so a column with neither type nor length becomes a memo as
        // well.
        if (column.type == QLatin1String("string") && column.maxLength < 0) {
            column.maxLength = memoMaxLength;
            column.isLong = true;
        }
        // Kept in step with m_columns, so that index i of a row's values picks the name of column
        // i.
        m_attributeNames.push_back(column.attribute.toUtf8());
    }

    m_buffer.reserve(flushAtBytes * 2);
    // The schema stays in the buffer until the flush, so a column text that appendEscaped refuses
    // throws before the device has received a byte.
    writeSchema();
    flush();
}

// Starts a tag and the count of its line, which leaves the indent out: a row's opening has 7
// characters with its tab, so the count begins at 7 - 1 = 6. m_continuation is a view into a
// string literal and so stays valid; with five tabs in it, indent may be at most 4.
void RecordsetWriter::beginTag(QByteArrayView indentedOpening, int indent)
{
    m_buffer.append(indentedOpening);
    m_lineChars = indentedOpening.size() - indent;
    // "\r\n" and a tab more than the tag's indent; the space follows it.
    m_continuation = QByteArrayView("\r\n\t\t\t\t\t").first(2 + indent + 1);
}

void RecordsetWriter::separateAttribute()
{
    // ADO breaks a long start tag between attributes onto a continuation line.
    if (m_lineChars > wrapAfterChars) {
        m_buffer.append(m_continuation);
        m_buffer.append(' ');
        // The tabs are left out as the indent was; the one is the space.
        m_lineChars = 1;
    } else {
        m_buffer.append(' ');
        ++m_lineChars;
    }
}

// The 3 stands for the equals sign and both quotes: c0 with the value 12 adds 2 + 3 + 2 = 7,
// besides the space. When appendEscaped throws, the name and opening quote are already in the
// buffer, and the caller has to take them back.
void RecordsetWriter::appendAttribute(QByteArrayView name, const QString& value)
{
    separateAttribute();
    m_buffer.append(name);
    m_buffer.append("='", 2);
    const qsizetype chars = appendEscaped(value);
    m_buffer.append('\'');
    m_lineChars += name.size() + 3 + chars;
}

// Writes the value without escaping, so it is for fixed words and numbers; text from a column or a
// row belongs in the QString overload.
void RecordsetWriter::appendAttribute(QByteArrayView name, QByteArrayView asciiValue)
{
    separateAttribute();
    m_buffer.append(name);
    m_buffer.append("='", 2);
    m_buffer.append(asciiValue);
    m_buffer.append('\'');
    m_lineChars += name.size() + 3 + asciiValue.size();
}

// Appends the value as escaped UTF-8; returns how many characters (UTF-16 units) that took.
qsizetype RecordsetWriter::appendEscaped(const QString& value)
{
    const qsizetype length = value.size();
    const qsizetype start = m_buffer.size();
    // Enough for the worst case: an escape takes six bytes, another BMP character at most three,
    // and a surrogate pair four for its two units. The surplus is cut off at the end.
    m_buffer.resize(start + length * 6);
    char* out = m_buffer.data() + start;
    const auto* in = reinterpret_cast<const char16_t*>(value.constData());
    qsizetype extra = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = in[i];
        if (c == 0) {
            m_buffer.resize(start);
            throw korvane::Error(QCoreApplication::translate(
                "korvane::exchange", "值的第 %1 个字符是 NUL（U+0000），XML 不允许这个字符，无法写入交换文件。")
                                     .arg(i + 1));
        }
        if (c < 0x80) {
            const Escape& e = escapes[c];
            if (e.length == 0) {
                *out++ = char(c);
            } else {
                std::memcpy(out, e.text, e.length);
                out += e.length;
                extra += e.length - 1;
            }
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate at the very end gets 0 as its partner, which fails the range test
            // below.
            const char16_t low = i + 1 < length ? in[i + 1] : 0;
            if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
                m_buffer.resize(start);
                throw korvane::Error(QCoreApplication::translate(
                    "korvane::exchange", "值的第 %1 个字符是残缺的 UTF-16 代理对，无法写入交换文件。")
                                         .arg(i + 1));
            }
            // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F
            // 98 80.
            const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00);
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
            ++i;
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    m_buffer.resize(out - m_buffer.data());
    // A surrogate pair is two units in length already, so only the escapes add to it.
    return length + extra;
}

// Leaves the xml and rs:data elements open for the rows; finish closes them.
void RecordsetWriter::writeSchema()
{
    m_buffer.append("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                    "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                    "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                    "\txmlns:z='#RowsetSchema'>\r\n"
                    "<s:Schema id='RowsetSchema'>\r\n"
                    "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n");
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns[i];
        beginTag("\t\t<s:AttributeType", 2);
        appendAttribute("name", column.attribute);
        if (column.name != column.attribute)
            appendAttribute("rs:name", column.name);
        // The temporary QByteArray lives until the call has returned, which is as long as the view
        // is used.
        appendAttribute("rs:number", QByteArrayView(number(column.number)));
        if (column.nullable)
            appendAttribute("rs:nullable", QByteArrayView("true"));
        appendAttribute("rs:maydefer", QByteArrayView("true"));
        appendAttribute("rs:writeunknown", QByteArrayView("true"));
        if (!column.baseTable.isEmpty())
            appendAttribute("rs:basetable", column.baseTable);
        if (!column.baseColumn.isEmpty())
            appendAttribute("rs:basecolumn", column.baseColumn);
        m_buffer.append(">\r\n");

        beginTag("\t\t\t<s:datatype", 3);
        appendAttribute("dt:type", column.type);
        if (!column.dbType.isEmpty())
            appendAttribute("rs:dbtype", column.dbType);
        // A negative length, scale or precision means there is none and leaves the attribute out;
        // zero is written.
        if (column.maxLength >= 0)
            appendAttribute("dt:maxLength", QByteArrayView(number(column.maxLength)));
        if (column.scale >= 0)
            appendAttribute("rs:scale", QByteArrayView(number(column.scale)));
        if (column.precision >= 0)
            appendAttribute("rs:precision", QByteArrayView(number(column.precision)));
        if (column.fixedLength)
            appendAttribute("rs:fixedlength", QByteArrayView("true"));
        if (column.isLong)
            appendAttribute("rs:long", QByteArrayView("true"));
        if (!column.nullable)
            appendAttribute("rs:maybenull", QByteArrayView("false"));
        m_buffer.append("/>\r\n\t\t</s:AttributeType>\r\n");
    }
    m_buffer.append("\t\t<s:extends type='rs:rowbase'/>\r\n"
                    "\t</s:ElementType>\r\n"
                    "</s:Schema>\r\n"
                    "<rs:data>\r\n");
}

// Both checks come before anything is appended, so a row refused here leaves the buffer as it was.
void RecordsetWriter::beginRow(std::size_t values)
{
    if (m_finished)
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件已经写完，不能再添加行。"));
    if (values != m_columns.size())
        throw korvane::Error(
            QCoreApplication::translate("korvane::exchange", "这一行有 %1 个值，而交换文件有 %2 列，无法写入。")
                .arg(values)
                .arg(m_columns.size()));
    beginTag("\t<z:row", 1);
}

void RecordsetWriter::endRow()
{
    m_buffer.append("/>\r\n");
    if (m_buffer.size() >= flushAtBytes)
        flush();
}

void RecordsetWriter::writeRow(const std::vector<Value>& values)
{
    const qsizetype rowStart = m_buffer.size();
    beginRow(values.size());
    try {
        for (size_t i = 0; i < values.size(); ++i) {
            // A null is written as a missing attribute, an empty string as an attribute with an
            // empty value.
            if (values[i])
                appendAttribute(m_attributeNames[i], *values[i]);
        }
    } catch (...) {
        // Takes back the half-written tag, so that the rows before it can still be finished
        // properly. m_lineChars needs no repair, as beginTag sets it anew.
        m_buffer.resize(rowStart);
        throw;
    }
    endRow();
}

void RecordsetWriter::writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values)
{
    beginRow(utf8Values.size());
    // Room for the most the row can take, written without a check a piece.
    qsizetype most = 4;
    for (size_t i = 0; i < utf8Values.size(); ++i) {
        // Each attribute gets room for a line break, the space, its name, three signs and six
        // bytes for each byte of value; the 4 above is for the closing mark and its line break. A
        // term too small here would let the unchecked copies run past the buffer.
        if (utf8Values[i])
            most += m_continuation.size() + 1 + m_attributeNames[i].size() + 3 + utf8Values[i]->size() * 6;
    }
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + most);
    char* out = m_buffer.data() + start;
    for (size_t i = 0; i < utf8Values.size(); ++i) {
        if (!utf8Values[i])
            continue;
        // As separateAttribute breaks the tag.
        if (m_lineChars > wrapAfterChars) {
            put(out, m_continuation);
            // The space below brings it to 1, the count separateAttribute starts a new line with.
            m_lineChars = 0;
        }
        *out++ = ' ';
        ++m_lineChars;
        const QByteArray& name = m_attributeNames[i];
        put(out, name);
        put(out, "='");
        const qsizetype chars = escapeUtf8(out, *utf8Values[i]);
        *out++ = '\'';
        m_lineChars += name.size() + 3 + chars;
    }
    put(out, "/>\r\n");
    m_buffer.resize(out - m_buffer.data());
    if (m_buffer.size() >= flushAtBytes)
        flush();
}

void RecordsetWriter::finish()
{
    if (m_finished)
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件已经写完，不能再次结束。"));
    // Set before the flush, so that after a failed write neither another row nor a second finish
    // is accepted.
    m_finished = true;
    m_buffer.append("</rs:data>\r\n</xml>");
    flush();
}

void RecordsetWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (!writeWhole(m_out, m_buffer))
        throw korvane::Error(
            QCoreApplication::translate("korvane::exchange", "无法写入交换文件：%1").arg(m_out.errorString()));
    // Keeps the allocation for the next rows, which clear() would give up.
    m_buffer.resize(0);
}

} // namespace korvane::exchange
