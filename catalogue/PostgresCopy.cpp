#include "catalogue/Postgres.h"
#include "catalogue/PostgresFailure.h"

#include <libpq-fe.h>

// Rows sent to the server in one stream: COPY … FROM STDIN in its text format.
namespace korvane::postgres {

namespace {

// What is gathered before it goes to the server: big enough that the sends cost nothing.
constexpr qsizetype sendAt = 1 << 20;

void appendEscaped(QByteArray& out, const char* text, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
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
        m_buffer.clear();
    }

    Connection& m_connection;
    QByteArray m_buffer;
    bool m_open = false;
};

} // namespace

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
