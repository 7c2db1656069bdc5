#include "maintenance/csv/CsvReader.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/TagScanner.h"
#include "maintenance/exchange/TextInput.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <optional>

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

// Reads the records of a CSV text one after another, the text given a piece at a time.
class Parser
{
public:
    enum class Step { Record, End, NeedMore };

    explicit Parser(const QString& fileName)
        : m_fileName(fileName)
    { }

    // The text from where the last record ended; final: it holds the rest of the file.
    void setText(QByteArrayView text, bool final)
    {
        m_at = text.data();
        m_end = text.data() + text.size();
        m_final = final;
    }
    // How much of the text the records read so far took.
    qsizetype taken(QByteArrayView text) const { return m_at - text.data(); }

    // The next record's fields. Blank lines are passed over. NeedMore: the text ended within a
    // record that the rest of the file may continue; it is read again from its start.
    Step nextRecord(std::size_t mostFields)
    {
        const char* start = m_at;
        const int startLine = m_line;
        try {
            while (m_at < m_end && (*m_at == '\r' || *m_at == '\n'))
                passLineEnd();
            if (m_at == m_end)
                return m_final ? Step::End : Step::NeedMore;
            m_recordLine = m_line;
            const char* recordStart = m_at;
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
            checkText(recordStart);
            return Step::Record;
        } catch (const NeedMore&) {
            m_at = start;
            m_line = startLine;
            return Step::NeedMore;
        }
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
    struct NeedMore
    { };

    // Text that is no UTF-8, or holds a NUL, is refused at the line of its first fault.
    void checkText(const char* begin) const
    {
        const char* bad = exchange::detail::firstInvalidUtf8(begin, m_at);
        const auto* nul = static_cast<const char*>(std::memchr(begin, 0, std::size_t(m_at - begin)));
        const exchange::detail::LineCount lines {m_recordLine, false};
        if (nul && (!bad || nul < bad))
            fail(lines.lineAt(begin, nul), QCoreApplication::translate("korvane::csv", "文本中有 NUL 字符（U+0000）"));
        if (bad)
            fail(lines.lineAt(begin, bad),
                QCoreApplication::translate("korvane::csv", "文本不是有效的 UTF-8（字节 0x%1）")
                    .arg(quint8(*bad), 2, 16, QLatin1Char('0')));
    }

    QString tooManyFields(std::size_t most) const
    {
        if (m_header == 0)
            return QCoreApplication::translate("korvane::csv", "首行的列名超过 %1 个").arg(most);
        return QCoreApplication::translate("korvane::csv", "这一行的值比首行的 %1 个列名多").arg(most);
    }

    void passLineEnd()
    {
        if (*m_at == '\r' && m_at + 1 == m_end && !m_final)
            throw NeedMore();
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
        if (run == m_end && !m_final)
            throw NeedMore();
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
            if (m_at == m_end && !m_final)
                throw NeedMore();
            if (m_at == m_end)
                fail(opened, QCoreApplication::translate("korvane::csv", "这一行开始的带引号的值到文件末尾也没有结束"));
            const char c = *m_at;
            if (c == '"') {
                // A quote that ends the piece may be the first of two.
                if (m_at + 1 == m_end && !m_final)
                    throw NeedMore();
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

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    bool m_final = false;
    const QString& m_fileName;
    int m_line = 1;
    int m_recordLine = 1;
    std::size_t m_header = 0;
    std::vector<Field> m_fields;
    QByteArray m_text;
};

// Reads the records from read(into, most), which gives 0 at the end of the file, a piece of
// about chunkBytes at a time; a record longer than a piece is read in pieces that double.
template <class Read>
CsvTable readText(Read&& read, qsizetype chunkBytes, std::optional<qint64> size,
    const std::vector<exchange::Column>& wanted, const QString& fileName)
{
    Parser parser(fileName);
    QByteArray text;
    bool final = false;
    bool markPassed = false;
    // The next record, reading more of the file until it is whole.
    parser.setText(text, final);
    const auto next = [&](std::size_t mostFields) {
        for (;;) {
            const Parser::Step step = parser.nextRecord(mostFields);
            if (step != Parser::Step::NeedMore)
                return step == Parser::Step::Record;
            text.remove(0, parser.taken(text));
            const qsizetype had = text.size();
            const qsizetype more = std::max(chunkBytes, had);
            text.resize(had + more);
            const qsizetype got = read(text.data() + had, more);
            text.resize(had + got);
            final = got == 0;
            if (!markPassed && (text.size() >= 3 || final)) {
                markPassed = true;
                if (text.startsWith("\xEF\xBB\xBF"))
                    text.remove(0, 3);
            }
            parser.setText(text, final);
        }
    };

    if (!next(maxHeaderNames))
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
    if (size)
        rows.reserveText(qsizetype(*size));
    while (next(parser.header())) {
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

namespace detail {

CsvTable readCsv(const QByteArray& bytes, const std::vector<exchange::Column>& wanted, qsizetype chunkBytes)
{
    qsizetype at = 0;
    const auto read = [&](char* into, qsizetype most) {
        const qsizetype n = std::min(most, bytes.size() - at);
        std::memcpy(into, bytes.constData() + at, std::size_t(n));
        at += n;
        return n;
    };
    return readText(read, chunkBytes, bytes.size(), wanted, QString());
}

CsvTable readCsvFile(
    const QString& path, const std::vector<exchange::Column>& wanted, Streams streams, qsizetype chunkBytes)
{
    UserFileReader file(path, exchange::maxFileBytes, QCoreApplication::translate("korvane::csv", "CSV 文件"), streams);
    const auto read = [&](char* into, qsizetype most) { return qsizetype(file.read(into, most)); };
    return readText(read, chunkBytes, file.reportedSize(), wanted, path);
}

} // namespace detail

CsvTable readCsv(const QByteArray& bytes, const std::vector<exchange::Column>& wanted)
{
    return detail::readCsv(bytes, wanted, detail::chunkBytes);
}

CsvTable readCsvFile(const QString& path, const std::vector<exchange::Column>& wanted, Streams streams)
{
    return detail::readCsvFile(path, wanted, streams, detail::chunkBytes);
}

} // namespace korvane::csv
