#include "catalogue/db/Schema.h"
#include "catalogue/db/postgres/CopyText.h"
#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/PostgresFailure.h"
#include "catalogue/db/postgres/PostgresLibrary.h"
#include "catalogue/db/postgres/PostgresParameters.h"
#include "core/Digits.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Rows in one stream either way: sent to the server by COPY … FROM STDIN in its text format, and
// read from it a row at a time (libpq's single-row mode, or COPY … TO STDOUT) rather than held
// whole.
namespace korvane::postgres {

namespace {

// What is gathered before it goes to the server: big enough that the sends cost nothing, small
// enough that the socket (about 200 KB) still holds rows for the server while the next are made.
constexpr qsizetype sendAt = 1 << 16;

// Asks the server to stop the statement the connection runs; what it still sends is the
// caller's to read.
void cancelRunning(Connection& connection) noexcept
{
    if (PGcancel* cancel = pq().PQgetCancel(connection.handle())) {
        char error[256];
        pq().PQcancel(cancel, error, int(sizeof error));
        pq().PQfreeCancel(cancel);
    }
}

class CopyIn final : public RowStream
{
public:
    CopyIn(Connection& connection, const QString& sql)
        : m_connection(connection)
    {
        const QByteArray text = sql.toUtf8();
        if (pq().PQsendQuery(connection.handle(), text.constData()) != 1)
            connection.throwFailure(nullptr);
        const Result started = connection.nextResult();
        if (pq().PQresultStatus(started.get()) != PGRES_COPY_IN) {
            // Whatever else the server sends for the statement is read before the failure is told.
            connection.results(1);
            connection.throwFailure(started.get());
        }
        m_open = true;
        m_buffer.reserve(sendAt + 4096);
    }
    ~CopyIn() override
    {
        if (!m_open)
            return;
        // Abandoned by a failure: the server ends the statement, which fails its transaction.
        pq().PQputCopyEnd(m_connection.handle(), "abandoned");
        m_connection.results(1);
    }
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    void write(const std::vector<QVariant>& values) override
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                m_buffer += '\t';
            const QVariant& value = values[i];
            if (value.isNull()) {
                m_buffer += "\\N";
            } else if (value.typeId() == QMetaType::QByteArray) {
                // bytea's hex form, its backslash doubled for the text format.
                m_buffer += "\\\\x";
                m_buffer += value.toByteArray().toHex();
            } else if (value.typeId() == qMetaTypeId<db::Utf8Text>()) {
                // A long text goes a piece at a time: the stream need not break at rows.
                const QByteArray& text = static_cast<const db::Utf8Text*>(value.constData())->bytes;
                for (qsizetype at = 0; at < text.size(); at += sendAt) {
                    appendCopyEscaped(m_buffer, text.constData() + at, std::min(sendAt, text.size() - at));
                    if (m_buffer.size() >= sendAt)
                        send();
                }
            } else {
                const QByteArray text = value.toString().toUtf8();
                appendCopyEscaped(m_buffer, text.constData(), text.size());
            }
        }
        m_buffer += '\n';
        if (m_buffer.size() >= sendAt)
            send();
    }

    std::int64_t finish() override
    {
        send();
        m_open = false;
        if (pq().PQputCopyEnd(m_connection.handle(), nullptr) != 1)
            m_connection.throwFailure(nullptr);
        const Result ended = m_connection.results(1);
        if (failed(ended.get()))
            m_connection.throwFailure(ended.get());
        return std::strtoll(pq().PQcmdTuples(ended.get()), nullptr, 10);
    }

private:
    void send()
    {
        if (m_buffer.isEmpty())
            return;
        if (pq().PQputCopyData(m_connection.handle(), m_buffer.constData(), int(m_buffer.size())) != 1) {
            // The server ended the statement, a row it refused as a rule of the table may: its
            // failure, when it sent one, is the stream's.
            m_open = false;
            const Result ended = m_connection.results(1);
            m_connection.throwFailure(failed(ended.get()) ? ended.get() : nullptr);
        }
        // Emptied, not freed: the next rows go into the room already taken.
        m_buffer.resize(0);
    }

    Connection& m_connection;
    QByteArray m_buffer;
    bool m_open = false;
};

// A statement whose rows are read as the server sends them.
class StreamedCursor final : public db::Cursor
{
public:
    StreamedCursor(Connection& connection, const QString& sql)
        : m_connection(connection)
    {
        int parameters = 0;
        m_sql = numberedParameters(sql, &parameters);
        m_parameters = StatementParameters(parameters);
    }
    ~StreamedCursor() override { stop(); }
    StreamedCursor(const StreamedCursor&) = delete;
    StreamedCursor& operator=(const StreamedCursor&) = delete;

    void bindInt64(int index, std::int64_t value) override { m_parameters.bindInt64(index, value); }
    void bindText(int index, const QString& text) override { m_parameters.bindText(index, text); }
    void bindUtf8(int index, QByteArrayView utf8) override { m_parameters.bindUtf8(index, utf8); }
    void bindBlob(int index, const QByteArray& bytes) override { m_parameters.bindBlob(index, bytes); }
    void bindNull(int index) override { m_parameters.bindNull(index); }

    bool step() override
    {
        if (m_done)
            return false;
        if (!m_running) {
            const StatementParameters::Arrays sent = m_parameters.arrays();
            if (pq().PQsendQueryParams(m_connection.handle(), m_sql.constData(), sent.count, nullptr,
                    sent.values.data(), sent.lengths.data(), sent.formats, 0)
                != 1)
                m_connection.throwFailure(nullptr);
            m_running = true;
            pq().PQsetSingleRowMode(m_connection.handle());
        }
        m_row = m_connection.nextResult();
        if (pq().PQresultStatus(m_row.get()) == PGRES_SINGLE_TUPLE)
            return true;
        // The end of the rows, or a failure: the rest of what the server sends is read first.
        Result last = std::move(m_row);
        while (Result more = m_connection.nextResult())
            last = std::move(more);
        m_running = false;
        m_done = true;
        if (failed(last.get()))
            m_connection.throwFailure(last.get());
        return false;
    }
    void reset() override
    {
        stop();
        m_done = false;
        m_parameters.clear();
    }
    std::optional<std::int64_t> insert() override
    {
        throw db::Failure(
            db::FailureKind::Other, QCoreApplication::translate("korvane::postgres", "逐行读取的语句不能插入行"), {});
    }
    int columnCount() const override { return m_row ? pq().PQnfields(m_row.get()) : 0; }
    bool isNull(int column) const override { return pq().PQgetisnull(m_row.get(), 0, column) == 1; }
    std::int64_t int64(int column) const override
    {
        return std::strtoll(pq().PQgetvalue(m_row.get(), 0, column), nullptr, 10);
    }
    QString text(int column) const override
    {
        return QString::fromUtf8(pq().PQgetvalue(m_row.get(), 0, column), pq().PQgetlength(m_row.get(), 0, column));
    }
    QByteArray blob(int column) const override
    {
        return QByteArray(pq().PQgetvalue(m_row.get(), 0, column), pq().PQgetlength(m_row.get(), 0, column));
    }
    const char* utf8(int column, int* length) const override
    {
        *length = pq().PQgetlength(m_row.get(), 0, column);
        return pq().PQgetvalue(m_row.get(), 0, column);
    }
    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        return text(column);
    }
    bool holdsBytes(int) const override { return false; }
    bool holdsText(int column) const override { return !isNull(column); }

private:
    // Left before its last row: the server is asked to stop, and what it still sends is read.
    void stop() noexcept
    {
        m_row.reset();
        if (!m_running)
            return;
        m_running = false;
        cancelRunning(m_connection);
        while (Result more = Result(pq().PQgetResult(m_connection.handle()))) { }
    }

    Connection& m_connection;
    QByteArray m_sql;
    StatementParameters m_parameters;
    Result m_row;
    bool m_running = false;
    bool m_done = false;
};

// The rows of COPY (statement) TO STDOUT in the text format, one line a row: the values read
// where libpq holds the line, or taken out of its escapes into one buffer when it has any; no
// result or string a value.
class CopiedCursor final : public db::Cursor
{
public:
    // WholeTable: the statement reads a whole table in an order that is not the table's own
    // (planForWholeTable). Typed: values read as the statement's types give them, bytes as bytes.
    enum class Reading { WholeTable, Typed };

    CopiedCursor(Connection& connection, const QString& sql, Reading reading)
        : m_connection(connection)
        , m_select(sql.toUtf8())
        , m_sql(QByteArrayLiteral("COPY (") + m_select + QByteArrayLiteral(") TO STDOUT"))
        , m_reading(reading)
    { }
    ~CopiedCursor() override { stop(); }
    CopiedCursor(const CopiedCursor&) = delete;
    CopiedCursor& operator=(const CopiedCursor&) = delete;

    void bindInt64(int, std::int64_t) override { noParameters(); }
    void bindText(int, const QString&) override { noParameters(); }
    void bindUtf8(int, QByteArrayView) override { noParameters(); }
    void bindBlob(int, const QByteArray&) override { noParameters(); }
    void bindNull(int) override { noParameters(); }

    bool step() override
    {
        if (m_done)
            return false;
        if (!m_running) {
            if (m_reading == Reading::Typed)
                learnTypes();
            else
                planForWholeTable();
            if (pq().PQsendQuery(m_connection.handle(), m_sql.constData()) != 1)
                m_connection.throwFailure(nullptr);
            m_running = true;
            // The wait for another program's lock, if any, comes before the first row.
            const Result started = m_connection.nextResult();
            if (pq().PQresultStatus(started.get()) != PGRES_COPY_OUT) {
                m_running = false;
                m_done = true;
                const Result rest = m_connection.results(1);
                restorePlan();
                m_connection.throwFailure(failed(started.get()) ? started.get() : rest.get());
            }
        }
        char* line = nullptr;
        const int length = pq().PQgetCopyData(m_connection.handle(), &line, 0);
        if (length >= 0) {
            m_line.reset(line);
            split(line, length);
            return true;
        }
        // The end of the rows (-1), or a failure (-2): the statement's result tells which.
        m_running = false;
        m_done = true;
        m_columns.clear();
        m_line.reset();
        const Result last = m_connection.results(1);
        restorePlan();
        if (length == -2 || failed(last.get()))
            m_connection.throwFailure(last.get());
        return false;
    }
    void reset() override
    {
        stop();
        m_done = false;
    }
    std::optional<std::int64_t> insert() override
    {
        throw db::Failure(
            db::FailureKind::Other, QCoreApplication::translate("korvane::postgres", "逐行读取的语句不能插入行"), {});
    }
    int columnCount() const override { return int(m_columns.size()); }
    bool isNull(int column) const override { return m_columns[std::size_t(column)].null; }
    std::int64_t int64(int column) const override { return view(column).toLongLong(); }
    QString text(int column) const override { return QString::fromUtf8(view(column)); }
    QByteArray blob(int column) const override
    {
        if (kind(column) != Kind::Bytes)
            return view(column).toByteArray();
        // bytea in the server's text form, which PQunescapeBytea reads from a terminated string.
        const QByteArray text = view(column).toByteArray();
        std::size_t length = 0;
        const std::unique_ptr<unsigned char, FreeMemory> bytes(
            pq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.constData()), &length));
        return QByteArray(reinterpret_cast<const char*>(bytes.get()), qsizetype(length));
    }
    const char* utf8(int column, int* length) const override
    {
        const QByteArrayView bytes = view(column);
        *length = int(bytes.size());
        return bytes.data();
    }
    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        switch (kind(column)) {
        case Kind::Bytes:
            return blob(column);
        case Kind::Integer:
            return QVariant::fromValue<qlonglong>(int64(column));
        case Kind::Text:
            break;
        }
        return text(column);
    }
    bool holdsBytes(int column) const override { return !isNull(column) && kind(column) == Kind::Bytes; }
    bool holdsText(int column) const override { return !isNull(column) && kind(column) == Kind::Text; }

private:
    struct Span
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool null = false;
    };

    enum class Kind { Text, Bytes, Integer };
    Kind kind(int column) const
    {
        return std::size_t(column) < m_kinds.size() ? m_kinds[std::size_t(column)] : Kind::Text;
    }

    // COPY's text form says nothing of the columns' types: the statement's description does, in
    // one more round trip.
    void learnTypes()
    {
        if (!m_kinds.empty())
            return;
        const Result prepared
            = m_connection.results(pq().PQsendPrepare(m_connection.handle(), "", m_select.constData(), 0, nullptr));
        if (pq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            m_connection.throwFailure(prepared.get());
        const Result described = m_connection.results(pq().PQsendDescribePrepared(m_connection.handle(), ""));
        if (pq().PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            m_connection.throwFailure(described.get());
        for (int c = 0; c < pq().PQnfields(described.get()); ++c) {
            switch (pq().PQftype(described.get(), c)) {
            case byteaOid:
                m_kinds.push_back(Kind::Bytes);
                break;
            case int8Oid:
            case int4Oid:
            case int2Oid:
                m_kinds.push_back(Kind::Integer);
                break;
            default:
                m_kinds.push_back(Kind::Text);
            }
        }
    }

    [[noreturn]] static void noParameters()
    {
        throw db::Failure(
            db::FailureKind::Other, QCoreApplication::translate("korvane::postgres", "整表复制读取的语句没有参数"), {});
    }

    QByteArrayView view(int column) const
    {
        const Span& span = m_columns[std::size_t(column)];
        return {m_base + span.start, span.length};
    }

    // A line of the text format: values between tabs, \N for null, backslash escapes.
    void split(const char* line, int length)
    {
        const char* end = line + length;
        if (end > line && end[-1] == '\n')
            --end;
        m_columns.clear();
        if (!std::memchr(line, '\\', std::size_t(end - line))) {
            // Nothing escaped, no null: the values are read where libpq holds the line.
            m_base = line;
            for (const char* p = line;;) {
                const auto* tab = static_cast<const char*>(std::memchr(p, '\t', std::size_t(end - p)));
                const char* valueEnd = tab ? tab : end;
                m_columns.push_back({p - line, valueEnd - p, false});
                if (!tab)
                    break;
                p = tab + 1;
            }
            return;
        }
        m_values.resize(0);
        m_values.reserve(end - line);
        const char* p = line;
        for (;;) {
            Span span {m_values.size(), 0, false};
            if (end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t')) {
                span.null = true;
                p += 2;
            } else {
                while (p < end && *p != '\t') {
                    const char* run = p;
                    while (p < end && *p != '\t' && *p != '\\')
                        ++p;
                    m_values.append(run, p - run);
                    if (p < end && *p == '\\')
                        p = unescape(p + 1, end);
                }
                span.length = m_values.size() - span.start;
            }
            m_columns.push_back(span);
            if (p >= end)
                break;
            ++p; // the tab
        }
        m_base = m_values.constData();
    }

    // What follows a backslash; gives where the escape ends.
    const char* unescape(const char* p, const char* end)
    {
        if (p >= end)
            return p;
        const char c = *p++;
        // The letters the text format writes for control characters.
        static constexpr std::pair<char, char> controls[]
            = {{'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
        for (const auto& [letter, control] : controls) {
            if (c == letter) {
                m_values.append(control);
                return p;
            }
        }
        if (c == 'x' && p < end && digitValue(*p, 16) >= 0) {
            int value = 0;
            for (int i = 0; i < 2 && p < end && digitValue(*p, 16) >= 0; ++i)
                value = value * 16 + digitValue(*p++, 16);
            m_values.append(char(value));
            return p;
        }
        if (digitValue(c, 8) >= 0) {
            int value = digitValue(c, 8);
            for (int i = 0; i < 2 && p < end && digitValue(*p, 8) >= 0; ++i)
                value = value * 8 + digitValue(*p++, 8);
            m_values.append(char(value));
            return p;
        }
        m_values.append(c);
        return p;
    }

    // Left before its last row: the server is asked to stop, and what it still sends is read.
    void stop() noexcept
    {
        m_columns.clear();
        m_line.reset();
        if (!m_running)
            return;
        m_running = false;
        cancelRunning(m_connection);
        char* line = nullptr;
        while (pq().PQgetCopyData(m_connection.handle(), &line, 0) >= 0)
            pq().PQfreemem(line);
        while (Result more = Result(pq().PQgetResult(m_connection.handle()))) { }
        restorePlan();
    }

    // A whole table in an order goes faster sorted by the server than read through an index in
    // that order, whose rows lie all over the table (a catalogue grown in random key order reads
    // at less than half the speed): the planner is told so for this statement, within its
    // transaction; outside one the statement is left to the planner.
    void planForWholeTable()
    {
        if (!m_connection.inTransaction())
            return;
        const Result before = m_connection.results(
            pq().PQsendQuery(m_connection.handle(), "SELECT current_setting('enable_indexscan')"));
        if (pq().PQresultStatus(before.get()) != PGRES_TUPLES_OK || pq().PQntuples(before.get()) != 1)
            m_connection.throwFailure(before.get());
        const QByteArray setting = pq().PQgetvalue(before.get(), 0, 0);
        m_connection.execute("SET LOCAL enable_indexscan = off");
        m_indexScanBefore = setting == "off" ? "off" : "on";
    }
    void restorePlan() noexcept
    {
        if (m_indexScanBefore.isEmpty())
            return;
        m_connection.executeQuietly(
            m_indexScanBefore == "off" ? "SET LOCAL enable_indexscan = off" : "SET LOCAL enable_indexscan = on");
        m_indexScanBefore.clear();
    }

    Connection& m_connection;
    QByteArray m_select;
    QByteArray m_sql;
    Reading m_reading;
    std::vector<Kind> m_kinds; // each column's, once learnTypes() has asked
    std::unique_ptr<char, FreeMemory> m_line; // the current row as libpq gave it
    QByteArray m_values; // its values out of their escapes, when it has any
    const char* m_base = nullptr; // where the spans' starts count from: the line or m_values
    std::vector<Span> m_columns;
    QByteArray m_indexScanBefore; // the planner's setting to restore, empty when none is
    bool m_running = false;
    bool m_done = false;
};

// The whole table in one state, sorted by the server and read by COPY … TO STDOUT within the
// transaction, which lets CopiedCursor plan the read for a whole table.
class CopiedTable final : public db::TableStream
{
public:
    CopiedTable(Connection& connection, const QString& sql)
        : m_connection(connection)
        , m_sql(sql)
    { }

    void read(const std::function<void(const db::Statement& row)>& visit) override
    {
        db::Transaction snapshot(m_connection, db::Transaction::Kind::Read);
        db::Statement rows = m_connection.prepareCopied(m_sql);
        while (rows.step())
            visit(rows);
        snapshot.commit();
    }

private:
    Connection& m_connection;
    QString m_sql;
};

} // namespace

std::unique_ptr<db::TableStream> Connection::streamTable(const db::TableDef& table, const QString& columns)
{
    return std::make_unique<CopiedTable>(
        *this, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                   .arg(columns, table.name, sql().keyOrder(db::indexColumnList(table))));
}

db::Statement Connection::prepareStreamed(const QString& sql)
{
    return db::Statement(std::make_unique<StreamedCursor>(*this, sql));
}

db::Statement Connection::prepareCopied(const QString& sql)
{
    return db::Statement(std::make_unique<CopiedCursor>(*this, sql, CopiedCursor::Reading::WholeTable));
}

db::Statement Connection::prepareBulkRead(const QString& sql)
{
    return db::Statement(std::make_unique<CopiedCursor>(*this, sql, CopiedCursor::Reading::Typed));
}

Result Connection::nextResult()
{
    awaitResult();
    Result result(pq().PQgetResult(m_conn.get()));
    if (!result)
        passOnNotifications();
    return result;
}

std::unique_ptr<RowStream> Connection::streamRows(const QString& sql)
{
    return std::make_unique<CopyIn>(*this, sql);
}

} // namespace korvane::postgres
