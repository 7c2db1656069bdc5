#include "catalogue/Error.h"
#include "catalogue/Postgres.h"
#include "catalogue/PostgresFailure.h"
#include "catalogue/PostgresParameters.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <libpq-fe.h>
#include <vector>

// Rows in one stream either way: sent to the server by COPY … FROM STDIN in its text format, and
// read from it a row at a time (libpq's single-row mode) rather than held whole.
namespace korvane::postgres {

namespace {

// What is gathered before it goes to the server: big enough that the sends cost nothing.
constexpr qsizetype sendAt = 1 << 20;

void appendEscaped(QByteArray& out, const char* text, qsizetype length)
{
    qsizetype plain = 0; // where the bytes not yet appended begin
    for (qsizetype i = 0; i < length; ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
        case '\\':
            escaped = "\\\\";
            break;
        case '\t':
            escaped = "\\t";
            break;
        case '\n':
            escaped = "\\n";
            break;
        case '\r':
            escaped = "\\r";
            break;
        default:
            continue;
        }
        // The run of bytes that need no escape goes in at once.
        out.append(text + plain, i - plain);
        out.append(escaped, 2);
        plain = i + 1;
    }
    out.append(text + plain, length - plain);
}

class CopyIn final : public db::RowStream
{
public:
    CopyIn(Connection& connection, const QString& sql)
        : m_connection(connection)
    {
        const QByteArray text = sql.toUtf8();
        if (PQsendQuery(connection.handle(), text.constData()) != 1)
            throwFailure(connection, nullptr);
        const Result started = connection.nextResult();
        if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
            // Whatever else the server sends for the statement is read before the failure is told.
            connection.results(1);
            throwFailure(connection, started.get());
        }
        m_open = true;
        m_buffer.reserve(sendAt + 4096);
    }
    ~CopyIn() override
    {
        if (!m_open)
            return;
        // Abandoned by a failure: the server ends the statement, which fails its transaction.
        PQputCopyEnd(m_connection.handle(), "abandoned");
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
            } else {
                const QByteArray text = value.toString().toUtf8();
                appendEscaped(m_buffer, text.constData(), text.size());
            }
        }
        m_buffer += '\n';
        if (m_buffer.size() >= sendAt)
            send();
    }

    void finish() override
    {
        send();
        m_open = false;
        if (PQputCopyEnd(m_connection.handle(), nullptr) != 1)
            throwFailure(m_connection, nullptr);
        const Result ended = m_connection.results(1);
        if (failed(ended.get()))
            throwFailure(m_connection, ended.get());
    }

private:
    void send()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_connection.handle(), m_buffer.constData(), int(m_buffer.size())) != 1) {
            m_open = false;
            m_connection.results(1);
            throwFailure(m_connection, nullptr);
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
    void bindBlob(int index, const QByteArray& bytes) override { m_parameters.bindBlob(index, bytes); }
    void bindNull(int index) override { m_parameters.bindNull(index); }

    bool step() override
    {
        if (m_done)
            return false;
        if (!m_running) {
            const StatementParameters::Arrays sent = m_parameters.arrays();
            if (PQsendQueryParams(m_connection.handle(), m_sql.constData(), sent.count, nullptr, sent.values.data(),
                    sent.lengths.data(), sent.formats, 0)
                != 1)
                throwFailure(m_connection, nullptr);
            m_running = true;
            PQsetSingleRowMode(m_connection.handle());
        }
        m_row = m_connection.nextResult();
        if (PQresultStatus(m_row.get()) == PGRES_SINGLE_TUPLE)
            return true;
        // The end of the rows, or a failure: the rest of what the server sends is read first.
        Result last = std::move(m_row);
        while (Result more = m_connection.nextResult())
            last = std::move(more);
        m_running = false;
        m_done = true;
        if (failed(last.get()))
            throwFailure(m_connection, last.get());
        return false;
    }
    void reset() override
    {
        stop();
        m_done = false;
        m_parameters.clear();
    }
    std::int64_t insert() override
    {
        throw db::Failure(
            db::FailureKind::Other, QCoreApplication::translate("korvane::postgres", "逐行读取的语句不能插入行"), {});
    }
    int columnCount() const override { return m_row ? PQnfields(m_row.get()) : 0; }
    bool isNull(int column) const override { return PQgetisnull(m_row.get(), 0, column) == 1; }
    std::int64_t int64(int column) const override
    {
        return std::strtoll(PQgetvalue(m_row.get(), 0, column), nullptr, 10);
    }
    QString text(int column) const override
    {
        return QString::fromUtf8(PQgetvalue(m_row.get(), 0, column), PQgetlength(m_row.get(), 0, column));
    }
    QByteArray blob(int column) const override
    {
        return QByteArray(PQgetvalue(m_row.get(), 0, column), PQgetlength(m_row.get(), 0, column));
    }
    const char* utf8(int column, int* length) const override
    {
        *length = PQgetlength(m_row.get(), 0, column);
        return PQgetvalue(m_row.get(), 0, column);
    }
    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        return text(column);
    }

private:
    // Left before its last row: the server is asked to stop, and what it still sends is read.
    void stop() noexcept
    {
        m_row.reset();
        if (!m_running)
            return;
        m_running = false;
        if (PGcancel* cancel = PQgetCancel(m_connection.handle())) {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
        }
        while (Result more = Result(PQgetResult(m_connection.handle()))) { }
    }

    Connection& m_connection;
    QByteArray m_sql;
    StatementParameters m_parameters;
    Result m_row;
    bool m_running = false;
    bool m_done = false;
};

} // namespace

db::Statement Connection::prepareStreamed(const QString& sql)
{
    return db::Statement(std::make_unique<StreamedCursor>(*this, sql));
}

Result Connection::nextResult()
{
    awaitResult();
    return Result(PQgetResult(m_conn.get()));
}

std::unique_ptr<db::RowStream> Connection::streamRows(const QString& sql)
{
    return std::make_unique<CopyIn>(*this, sql);
}

} // namespace korvane::postgres
