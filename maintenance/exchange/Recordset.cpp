/*
 * Keeps a table's values in a few flat arrays instead of a string per cell, and turns values into
 * text that shows control characters as escapes. Rows is filled value by value with appendValue,
 * each row closed by endRow; Row is a light view that finds its values again through valueIndex
 * and decodes them from UTF-8 on request. A null has no entry at all, so absence from the arrays
 * is what marks it. showText and appendShownText give the same escapes, the first for decoded
 * text, the second for UTF-8 bytes.
 */
#include "maintenance/exchange/Recordset.h"

#include "core/AsciiWords.h"
#include "core/Error.h"
#include "maintenance/exchange/TagScanner.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace korvane::exchange {

std::size_t Row::size() const
{
    return m_rows->m_columns;
}

Value Row::operator[](std::size_t column) const
{
    const std::optional<std::size_t> index = m_rows->valueIndex(m_index, column);
    if (!index)
        return std::nullopt;
    return m_rows->valueAt(*index);
}

// The view points into the text shared by all rows, so it must not be kept across a later
// appendValue or squeeze.
std::optional<QByteArrayView> Row::utf8(std::size_t column) const
{
    const std::optional<std::size_t> index = m_rows->valueIndex(m_index, column);
    if (!index)
        return std::nullopt;
    return m_rows->bytesAt(*index);
}

std::vector<Value> Row::values() const
{
    // Every column starts as null, and the loop fills in those that have an entry. One pass over
    // the row's entries spares the search that operator[] makes for each column.
    std::vector<Value> values(size());
    for (std::size_t i = m_rows->firstValue(m_index); i < m_rows->m_rowEnds[m_index]; ++i)
        values[m_rows->m_valueColumns[i]] = m_rows->valueAt(i);
    return values;
}

bool Row::operator==(const Row& other) const
{
    return values() == other.values();
}

bool Row::operator==(const std::vector<Value>& other) const
{
    return values() == other;
}

// Column indexes are stored in 16 bits, so the count is capped at 65536, whose last index is
// 65535.
Rows::Rows(std::size_t columns)
    : m_columns(std::min<std::size_t>(columns, std::numeric_limits<quint16>::max() + 1))
{ }

Rows::operator std::vector<std::vector<Value>>() const
{
    std::vector<std::vector<Value>> rows;
    rows.reserve(size());
    for (const Row row : *this)
        rows.push_back(row.values());
    return rows;
}

bool Rows::operator==(const Rows& other) const
{
    // Comparing the arrays is enough because equal content is stored in one way only. The ends
    // matter as much as the text: "ab", "c" and "a", "bc" share the text abc but end at 2, 3 and
    // 1, 3.
    return m_columns == other.m_columns && m_text == other.m_text && m_rowEnds == other.m_rowEnds
           && m_valueEnds == other.m_valueEnds && m_valueColumns == other.m_valueColumns;
}

// Columns must come in ascending order within a row, with nulls left out, since valueIndex
// searches by halves. The rows ("ab", null, "c") and (null, "", null) give the text abc, value
// ends 2, 3, 3, value columns 0, 2, 1 and row ends 2, 3.
void Rows::appendValue(std::size_t column, QByteArrayView utf8)
{
    Q_ASSERT(column < m_columns);
    Q_ASSERT(m_valueEnds.size() == firstValue(size()) || m_valueColumns.back() < column);
    // Offsets are 32 bits; the reader's limit on the file keeps far below.
    constexpr auto most = qsizetype(std::numeric_limits<quint32>::max());
    // Tested before any array changes, so that neither an end offset nor the count of values that
    // endRow stores can wrap round in 32 bits.
    if (m_text.size() + utf8.size() > most || qsizetype(m_valueEnds.size()) >= most)
        throw korvane::Error(QCoreApplication::translate("korvane::exchange", "交换文件的数据超过 4 GiB，无法读入。"));
    m_text.append(utf8);
    m_valueEnds.push_back(quint32(m_text.size()));
    m_valueColumns.push_back(quint16(column));
}

void Rows::endRow()
{
    // A row of nulls alone repeats the end before it and so has an empty range of values.
    m_rowEnds.push_back(quint32(m_valueEnds.size()));
}

void Rows::squeeze()
{
    // Meant for after the last row: the CSV reader reserves text for the whole file's size, of
    // which separators and enclosing quotes take up a part that is never stored.
    m_text.squeeze();
    m_rowEnds.shrink_to_fit();
    m_valueEnds.shrink_to_fit();
    m_valueColumns.shrink_to_fit();
}

std::optional<std::size_t> Rows::valueIndex(std::size_t row, std::size_t column) const
{
    const auto first = m_valueColumns.begin() + std::ptrdiff_t(firstValue(row));
    const auto last = m_valueColumns.begin() + std::ptrdiff_t(m_rowEnds[row]);
    // lower_bound gives the first entry not below column, which may belong to a later one: looking
    // for column 1 among 0 and 2 stops at 2, and the value is null.
    const auto at = std::lower_bound(first, last, column);
    if (at == last || *at != column)
        return std::nullopt;
    return std::size_t(at - m_valueColumns.begin());
}

QByteArrayView Rows::bytesAt(std::size_t index) const
{
    // A value begins where the one before it ended, even across rows. Two equal ends mean an empty
    // text, not a null.
    const qsizetype begin = index == 0 ? 0 : qsizetype(m_valueEnds[index - 1]);
    return QByteArrayView(m_text.constData() + begin, qsizetype(m_valueEnds[index]) - begin);
}

Value Rows::valueAt(std::size_t index) const
{
    return detail::textFromUtf8(bytesAt(index));
}

std::vector<Column> componentColumns()
{
    auto text = [](const char* name, int number, qint64 maxLength) {
        Column column;
        column.name = QString::fromLatin1(name);
        column.attribute = column.name;
        column.number = number;
        column.type = QStringLiteral("string");
        column.maxLength = maxLength;
        column.baseTable = QStringLiteral("Component");
        column.baseColumn = column.name;
        return column;
    };
    std::vector<Column> columns {
        text("E_TYPE", 1, 20),
        text("E_MARKING", 2, 10),
        text("E_PACKAGE", 3, 10),
        text("E_FUNCTION", 4, 50),
        text("E_DESCRIPTION", 5, 536870910),
        text("E_UPDATE", 6, 16),
    };
    // These indexes follow the order of the list above, so a column inserted there moves them. The
    // type "dateTime" is the very string by which CsvWriter picks the columns it writes with a
    // space.
    columns[4].isLong = true;
    columns[5].type = QStringLiteral("dateTime");
    columns[5].dbType = QStringLiteral("variantdate");
    columns[5].fixedLength = true;
    return columns;
}

namespace {

// C0, DEL and C1: the characters a terminal may take as commands.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

namespace {

// Whether one of eight bytes is a control character, DEL, a backslash or not ASCII: each needs a
// look of its own.
bool anyNeedsALook(std::uint64_t word)
{
    using namespace words;
    return (anyNotAscii(word) | anyByteBelow(word, 0x20) | anyByteEqual(word, 0x7F) | anyByteEqual(word, '\\')) != 0;
}

bool plainAscii(char c)
{
    // Has to refuse the same bytes as anyNeedsALook; a byte that either test let through would be
    // copied without its escape.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
}

// The length of the text's first run of ASCII shown as it is, read eight bytes at a time.
qsizetype plainAsciiPrefix(const char* utf8, qsizetype length)
{
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8)
        if (anyNeedsALook(words::loadWord(utf8 + i)))
            break;
    // Finds the exact end within the block that stopped the loop, or in a tail of under eight
    // bytes: for ten letters and a line feed the first loop passes 8 and this one stops at 10.
    while (i < length && plainAscii(utf8[i]))
        ++i;
    return i;
}

} // namespace

void appendShownText(QByteArray& out, const char* utf8, qsizetype length)
{
    // The pointer alone marks a null, so an empty text needs a pointer that is not null, with
    // length 0. A stored text \N comes out as \\N, its backslash doubled, and cannot be mistaken
    // for a null.
    if (!utf8) {
        out += "\\N";
        return;
    }
    // Most values are plain ASCII: one pass, and no check of the UTF-8.
    const qsizetype prefix = plainAsciiPrefix(utf8, length);
    if (prefix == length) {
        out.append(utf8, length);
        return;
    }
    const QByteArrayView bytes(utf8, length);
    // Bytes that are not UTF-8 show as the text they decode to, as showText shows them.
    if (!bytes.sliced(prefix).isValidUtf8()) {
        // The whole value is converted, prefix included, which is right because nothing has been
        // appended to out yet.
        out += showText(QString::fromUtf8(bytes)).toUtf8();
        return;
    }
    out.append(utf8, prefix);
    const auto octal = [&out](unsigned char byte) {
        // Two, three and three bits make the digits: 0x07 becomes \007, and U+0085, the bytes C2
        // 85, becomes \302\205.
        const char digits[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)), char('0' + (byte & 7))};
        out.append(digits, 4);
    };
    for (qsizetype i = prefix; i < length; ++i) {
        // A run of bytes shown as they are goes in at once.
        qsizetype plain = i;
        while (plain < length) {
            const auto c = static_cast<unsigned char>(utf8[plain]);
            // 0xC2 stops the run because it leads the C1 characters, but also harmless ones such
            // as the degree sign, C2 B0; the default case below tells them apart by the next byte.
            if (c < 0x20 || c == 0x7F || c == '\\' || c == 0xC2)
                break;
            ++plain;
        }
        if (plain > i) {
            out.append(utf8 + i, plain - i);
            // Steps back one because the loop's own increment follows.
            i = plain - 1;
            continue;
        }
        const auto byte = static_cast<unsigned char>(utf8[i]);
        switch (byte) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                octal(byte);
            } else if (byte == 0xC2 && i + 1 < length && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
                // C1: U+0080 to U+009F, two bytes in UTF-8.
                octal(byte);
                octal(static_cast<unsigned char>(utf8[++i]));
            } else {
                out += char(byte);
            }
        }
    }
}

QString showText(const Value& value)
{
    if (!value)
        return QStringLiteral("\\N");
    QString shown;
    shown.reserve(value->size());
    for (QChar c : *value) {
        switch (c.unicode()) {
        case u'\t':
            shown += QLatin1String("\\t");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\\':
            shown += QLatin1String("\\\\");
            break;
        default:
            // Other control characters would reach a terminal as commands: they are written as
            // their UTF-8 bytes in octal, which COPY's text form reads back as the same bytes.
            if (isControl(c.unicode())) {
                // Goes through UTF-8 so that a C1 character gives two escapes, as in
                // appendShownText. The width of 3 keeps leading zeros, without which a digit
                // following in the text could be read as part of the escape.
                for (const char byte : QString(c).toUtf8())
                    shown += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(byte)), 3, 8, QLatin1Char('0'));
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

} // namespace korvane::exchange
