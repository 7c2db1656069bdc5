#include "maintenance/csv/CsvReader.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/TagScanner.h"
#include "maintenance/exchange/TextInput.h"

#include <QCoreApplication>
#include <cstring>

namespace korvane::csv {

namespace {

// A spreadsheet has at most this many columns; a header of more is no table of components, and
// its fields would take far more memory than the file.
constexpr std::size_t maxHeaderNames = 16384;

struct Field
{
    qsizetype start; // in the record's text
    qsizetype end;
    bool null;
};

// Reads the records of a CSV text one after another.
class Parser
{
public:
    Parser(QByteArrayView text, const QString& fileName)
        : m_at(text.data())
        , m_end(text.data() + text.size())
        , m_fileName(fileName)
    { }

    // The next record's fields; false at the end of the text. Blank lines are passed over.
    bool nextRecord(std::size_t mostFields)
    {
        while (m_at < m_end && (*m_at == '\r' || *m_at == '\n'))
            passLineEnd();
        if (m_at == m_end)
            return false;
        m_recordLine = m_line;
        m_fields.clear();
        m_text.resize(0);
        for (;;) {
            if (m_fields.size() == mostFields)
                fail(m_recordLine, tooManyFields(mostFields));
            if (m_at < m_end && *m_at == '"')
                readQuoted();
            else
                readUnquoted();
            if (m_at == m_end || *m_at != ',')
                break;
            ++m_at;
        }
        if (m_at < m_end)
            passLineEnd();
        return true;
    }

    const std::vector<Field>& fields() const { return m_fields; }
    QByteArrayView value(const Field& field) const
    {
        return QByteArrayView(m_text).sliced(field.start, field.end - field.start);
    }
    int recordLine() const { return m_recordLine; }
    std::size_t header() const { return m_header; }
    void setHeader(std::size_t names) { m_header = names; }

    [[noreturn]] void fail(int line, const QString& reason) const
    {
        throw Error(faultAtLine(m_fileName, line, reason));
    }

private:
    QString tooManyFields(std::size_t most) const
    {
        if (m_header == 0)
            return QCoreApplication::translate("korvane::csv", "首行的列名超过 %1 个").arg(most);
        return QCoreApplication::translate("korvane::csv", "这一行的值比首行的 %1 个列名多").arg(most);
    }

    void passLineEnd()
    {
        if (*m_at == '\r' && m_at + 1 < m_end && m_at[1] == '\n')
            ++m_at;
        ++m_at;
        ++m_line;
    }

    void readUnquoted()
    {
        const char* run = m_at;
        while (run < m_end && *run != ',' && *run != '\r' && *run != '\n')
            ++run;
        const qsizetype start = m_text.size();
        // A quote inside an unquoted value stays as it is, as spreadsheets read it.
        m_text.append(m_at, run - m_at);
        m_fields.push_back({start, m_text.size(), run == m_at});
        m_at = run;
    }

    void readQuoted()
    {
        const int opened = m_line;
        const qsizetype start = m_text.size();
        ++m_at;
        for (;;) {
            if (m_at == m_end)
                fail(opened, QCoreApplication::translate("korvane::csv", "这一行开始的带引号的值到文件末尾也没有结束"));
            const char c = *m_at;
            if (c == '"') {
                if (m_at + 1 < m_end && m_at[1] == '"') {
                    m_text.append('"');
                    m_at += 2;
                    continue;
                }
                ++m_at;
                break;
            }
            if (c == '\r' || c == '\n') {
                const char* from = m_at;
                passLineEnd();
                m_text.append(from, m_at - from);
                continue;
            }
            const char* run = m_at;
            while (run < m_end && *run != '"' && *run != '\r' && *run != '\n')
                ++run;
            m_text.append(m_at, run - m_at);
            m_at = run;
        }
        if (m_at < m_end && *m_at != ',' && *m_at != '\r' && *m_at != '\n')
            fail(m_line, QCoreApplication::translate("korvane::csv", "带引号的值之后应当是逗号或行尾"));
        m_fields.push_back({start, m_text.size(), false});
    }

    const char* m_at;
    const char* m_end;
    const QString& m_fileName;
    int m_line = 1;
    int m_recordLine = 1;
    std::size_t m_header = 0;
    std::vector<Field> m_fields;
    QByteArray m_text;
};

// Text that is no UTF-8, or holds a NUL, is refused at the line of its first fault.
void checkText(QByteArrayView text, const Parser& parser)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* bad = exchange::detail::firstInvalidUtf8(begin, end);
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, std::size_t(text.size())));
    if (nul && (!bad || nul < bad))
        parser.fail(exchange::detail::LineCount().lineAt(begin, nul),
            QCoreApplication::translate("korvane::csv", "文本中有 NUL 字符（U+0000）"));
    if (bad)
        parser.fail(exchange::detail::LineCount().lineAt(begin, bad),
            QCoreApplication::translate("korvane::csv", "文本不是有效的 UTF-8（字节 0x%1）")
                .arg(quint8(*bad), 2, 16, QLatin1Char('0')));
}

CsvTable readText(const QByteArray& bytes, const std::vector<exchange::Column>& wanted, const QString& fileName)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    Parser parser(text, fileName);
    checkText(text, parser);
    if (!parser.nextRecord(maxHeaderNames))
        parser.fail(1, QCoreApplication::translate("korvane::csv", "文件是空的，没有列名所在的首行"));

    CsvTable table;
    table.recordset.columns = wanted;
    table.recordset.rows = exchange::Rows(wanted.size());
    // For each wanted column, the header's field that holds it.
    std::vector<std::optional<std::size_t>> fieldOf(wanted.size());
    for (std::size_t f = 0; f < parser.fields().size(); ++f) {
        const QString name = exchange::detail::textFromUtf8(parser.value(parser.fields()[f])).trimmed();
        std::size_t w = 0;
        while (w < wanted.size() && name.compare(wanted[w].name, Qt::CaseInsensitive) != 0)
            ++w;
        if (w == wanted.size()) {
            if (!name.isEmpty() && !table.unknownColumns.contains(name, Qt::CaseInsensitive))
                table.unknownColumns << name;
            continue;
        }
        if (fieldOf[w])
            parser.fail(1, QCoreApplication::translate("korvane::csv", "首行中列 %1 出现了两次").arg(wanted[w].name));
        fieldOf[w] = f;
    }
    if (!wanted.empty() && !fieldOf.front())
        parser.fail(1, QCoreApplication::translate("korvane::csv", "首行的列名中没有 %1").arg(wanted.front().name));
    parser.setHeader(parser.fields().size());

    exchange::Rows& rows = table.recordset.rows;
    rows.reserveText(text.size());
    while (parser.nextRecord(parser.header())) {
        const std::vector<Field>& fields = parser.fields();
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            if (fieldOf[w] && *fieldOf[w] < fields.size() && !fields[*fieldOf[w]].null)
                rows.appendValue(w, parser.value(fields[*fieldOf[w]]));
        }
        rows.endRow();
        table.rowLines.push_back(parser.recordLine());
    }
    rows.squeeze();
    return table;
}

} // namespace

QString faultAtLine(const QString& fileName, int line, const QString& reason)
{
    if (fileName.isEmpty())
        return QCoreApplication::translate("korvane::csv", "CSV 文件第 %1 行：%2").arg(line).arg(reason);
    return QCoreApplication::translate("korvane::csv", "CSV 文件 %1 第 %2 行：%3")
        .arg(shownFileName(fileName))
        .arg(line)
        .arg(reason);
}

CsvTable readCsv(const QByteArray& bytes, const std::vector<exchange::Column>& wanted)
{
    return readText(bytes, wanted, QString());
}

CsvTable readCsvFile(const QString& path, const std::vector<exchange::Column>& wanted, Streams streams)
{
    const QByteArray bytes
        = readUserFile(path, exchange::maxFileBytes, QCoreApplication::translate("korvane::csv", "CSV 文件"), streams);
    return readText(bytes, wanted, path);
}

} // namespace korvane::csv
