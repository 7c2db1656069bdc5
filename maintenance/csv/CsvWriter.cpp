/*
 * Builds the CSV text in one buffer and passes it to the device in pieces. The constructor settles
 * which columns hold dates and sends the byte-order mark and the header; each row then goes
 * through appendField value by value and waits in the buffer until that reaches flushAtBytes or is
 * flushed. finish sends the rest and closes the writer to further rows, so it has to come last.
 */
#include "maintenance/csv/CsvWriter.h"

#include "core/Error.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QCoreApplication>
#include <QIODevice>

namespace korvane::csv {

namespace {

// Written out in pieces of about this size.
constexpr qsizetype flushAtBytes = qsizetype(1) << 16;

bool needsQuotes(QByteArrayView utf8)
{
    for (const char c : utf8) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

} // namespace

CsvWriter::CsvWriter(QIODevice& out, std::vector<exchange::Column> columns)
    : m_out(out)
    , m_columns(std::move(columns))
{
    // Twice the threshold, so that a row carrying the buffer past flushAtBytes seldom needs a new
    // allocation.
    m_buffer.reserve(flushAtBytes * 2);
    m_buffer.append("\xEF\xBB\xBF");
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        m_dateTime.push_back(m_columns[i].type == QLatin1String("dateTime"));
        if (i)
            m_buffer.append(',');
        appendField(m_columns[i].name.toUtf8(), false);
    }
    m_buffer.append("\r\n");
    flush();
}

void CsvWriter::appendField(QByteArrayView utf8, bool dateTime)
{
    // The stored form, 2020-01-02T03:04:05, is ISO 8601's; spreadsheets read the space as a date.
    QByteArray spaced;
    // The length is tested first so that index 10 exists. spaced is declared outside this block
    // because utf8 goes on viewing it below.
    if (dateTime && utf8.size() >= 19 && utf8[10] == 'T') {
        spaced = utf8.toByteArray();
        spaced[10] = ' ';
        utf8 = spaced;
    }
    // Null never gets here: writeRow appends nothing for it.
    if (utf8.isEmpty()) {
        m_buffer.append("\"\"");
        return;
    }
    if (!needsQuotes(utf8)) {
        m_buffer.append(utf8);
        return;
    }
    m_buffer.append('"');
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '"') {
            // The slice ends with the quote just found and the next append doubles it: a"b goes in
            // as a" and ", then b after the loop.
            m_buffer.append(utf8.sliced(from, i + 1 - from));
            m_buffer.append('"');
            from = i + 1;
        }
    }
    m_buffer.append(utf8.sliced(from));
    m_buffer.append('"');
}

void CsvWriter::writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values)
{
    if (m_finished)
        throw Error(QCoreApplication::translate("korvane::csv", "CSV 文件已经写完，不能再添加行。"));
    // Checked before anything is appended, so a refused row leaves no part of itself in the
    // buffer.
    if (utf8Values.size() != m_columns.size())
        throw Error(QCoreApplication::translate("korvane::csv", "这一行有 %1 个值，而 CSV 文件有 %2 列，无法写入。")
                        .arg(utf8Values.size())
                        .arg(m_columns.size()));
    for (std::size_t i = 0; i < utf8Values.size(); ++i) {
        if (i)
            m_buffer.append(',');
        if (utf8Values[i])
            appendField(*utf8Values[i], m_dateTime[i]);
    }
    m_buffer.append("\r\n");
    if (m_buffer.size() >= flushAtBytes)
        flush();
}

void CsvWriter::writeRow(const std::vector<exchange::Value>& values)
{
    // Owns the UTF-8 that the views point to; it must live until the other writeRow has copied
    // them into the buffer.
    std::vector<QByteArray> bytes(values.size());
    std::vector<std::optional<QByteArrayView>> utf8(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            bytes[i] = values[i]->toUtf8();
            utf8[i] = bytes[i];
        }
    }
    writeRow(utf8);
}

void CsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (!exchange::writeWhole(m_out, m_buffer))
        throw Error(QCoreApplication::translate("korvane::csv", "无法写入 CSV 文件：%1").arg(m_out.errorString()));
    m_buffer.resize(0);
}

void CsvWriter::finish()
{
    if (m_finished)
        throw Error(QCoreApplication::translate("korvane::csv", "CSV 文件已经写完，不能再次结束。"));
    m_finished = true;
    flush();
}

} // namespace korvane::csv
