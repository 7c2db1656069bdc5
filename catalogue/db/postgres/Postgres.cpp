#include "catalogue/db/postgres/Postgres.h"

#include "catalogue/db/postgres/PostgresDialect.h"
#include "catalogue/db/postgres/PostgresFailure.h"
#include "catalogue/db/postgres/PostgresLibrary.h"
#include "catalogue/db/postgres/ServerAddress.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

namespace korvane::postgres {

namespace {

using db::Failure;
using db::FailureKind;

class NoTuning final : public db::Connection::Tuning
{ };

} // namespace

void ResultClear::operator()(pg_result* result) const noexcept
{
    pq().PQclear(result);
}

void ConnectionFinish::operator()(pg_conn* connection) const noexcept
{
    pq().PQfinish(connection);
}

// What the name says wins over these, which come before it: a server that does not answer, or a
// network that drops, ends in a message rather than a wait without end.
ConnectionHandle Connection::connectTo(const QByteArray& name, const char* application)
{
    const char* keywords[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", "1", "15", "5", "3", application, name.constData(), "UTF8", nullptr};
    return ConnectionHandle(pq().PQconnectdbParams(keywords, values, 1));
}

Connection::Connection(const QString& uri, Mode mode)
    : m_uri(uri)
    , m_where(describe(uri))
{
    // Without libpq there is no server to reach, as when the server does not answer.
    try {
        pq();
    } catch (const Error& missing) {
        throw Failure(FailureKind::CannotOpen, db::failureMessage(FailureKind::CannotOpen, m_where, missing.message()),
            missing.message());
    }
    // libpq's own words for a name it cannot read may quote the password.
    if (const QString malformed = malformedAddress(uri); !malformed.isEmpty())
        throw Failure(FailureKind::CannotOpen, malformed, malformed);
    m_conn = connectTo(uri.toUtf8(), "korvane");
    if (pq().PQstatus(m_conn.get()) != CONNECTION_OK) {
        const QString text = withoutPassword(engineText(pq().PQerrorMessage(m_conn.get())), uri);
        throw Failure(FailureKind::CannotOpen, db::failureMessage(FailureKind::CannotOpen, m_where, text), text);
    }
    // The server's notices ("already exists, skipping") are not the user's business.
    pq().PQsetNoticeProcessor(
        m_conn.get(), [](void*, const char*) {}, nullptr);
    // Statements that run for ever would hold the window; a lock is waited for as SQLite waits.
    execute("SET statement_timeout = 300000");
    // The program's statements read a table once, by its index or in one pass: compiling them
    // first costs more than it saves (an import's merge took four times as long).
    execute("SET jit = off");
    setBusyTimeout(db::waitLimit());
    if (mode == Mode::ReadOnly) {
        execute("SET default_transaction_read_only = on");
        m_readOnly = true;
    } else {
        db::Statement privilege = prepare(QStringLiteral(
            "SELECT NOT has_table_privilege(c.oid, 'INSERT') FROM pg_class c WHERE c.relname = 'component' "
            "AND c.relnamespace = current_schema()::regnamespace"));
        m_readOnly = privilege.step() && privilege.text(0) == QLatin1String("t");
    }
}

Connection::~Connection() = default;

void Connection::throwFailure(const pg_result* result) const
{
    postgres::throwFailure(m_conn.get(), m_where, m_gaveUpWaiting, result);
}

bool Connection::inTransaction() const
{
    const PGTransactionStatusType status = pq().PQtransactionStatus(m_conn.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    // Nought would be no limit at all to the server.
    execute(QStringLiteral("SET lock_timeout = %1").arg(std::max(milliseconds, 1)));
}

std::unique_ptr<db::Connection> Connection::openAnother(Mode mode) const
{
    return std::make_unique<Connection>(m_uri, mode);
}

const db::Dialect& Connection::sql() const
{
    return dialect();
}

void Connection::begin(TransactionKind kind, const QString& table)
{
    if (kind == TransactionKind::Read) {
        // One state of the catalogue for everything the transaction reads.
        execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        return;
    }
    execute("BEGIN");
    // As SQLite's write lock: one writer of the table at a time, readers unhindered. A write
    // alone is no other: no reader holds a commit here.
    if (!table.isEmpty()) {
        try {
            execute(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table));
        } catch (...) {
            rollBack();
            throw;
        }
    }
    m_writing = true;
}

void Connection::commit()
{
    m_writing = false;
    const Result result = results(pq().PQsendQuery(m_conn.get(), "COMMIT"));
    const ExecStatusType status = pq().PQresultStatus(result.get());
    // A transaction that failed earlier answers COMMIT with ROLLBACK: nothing was kept.
    const bool rolledBack = status == PGRES_COMMAND_OK && qstrcmp(pq().PQcmdStatus(result.get()), "ROLLBACK") == 0;
    if (status == PGRES_COMMAND_OK && !rolledBack)
        return;
    if (rolledBack) {
        const QString text = QCoreApplication::translate("korvane::postgres", "事务中的语句失败，事务已回滚");
        throw Failure(FailureKind::Other, db::failureMessage(FailureKind::Other, m_where, text), text);
    }
    rollBack();
    throwFailure(result.get());
}

void Connection::rollBack() noexcept
{
    m_writing = false;
    if (inTransaction())
        executeQuietly("ROLLBACK");
}

std::int64_t Connection::dataVersion()
{
    // The server tells no one what others committed; the catalogue's change counter does, less
    // the bumps of this session's own statements. Without it the snapshot never stands for the table.
    if (!countsChanges())
        return ++m_version;
    // One round trip: the statement is sent as text, not prepared.
    const Result version = results(pq().PQsendQuery(m_conn.get(),
        "SELECT (SELECT coalesce(sum(version), 0) FROM korvane_changes) - "
        "coalesce(nullif(current_setting('korvane.own_changes', true), ''), '0')::bigint"));
    if (failed(version.get()))
        throwFailure(version.get());
    return pq().PQntuples(version.get()) == 1 ? std::strtoll(pq().PQgetvalue(version.get(), 0, 0), nullptr, 10)
                                              : ++m_version;
}

std::unique_ptr<db::Connection::Tuning> Connection::tuneFor(int, qint64)
{
    return std::make_unique<NoTuning>();
}

void Connection::deleteAll(const QString& table)
{
    execute(QStringLiteral("DELETE FROM %1").arg(table));
    db::requireDeleted(*this, table);
}

void Connection::deleteRows(const QString& table, const std::vector<std::int64_t>& rowids)
{
    // One statement for the whole batch: a round trip a row would cost more than the deleting.
    QByteArray list = "{";
    for (std::size_t i = 0; i < rowids.size(); ++i) {
        if (i)
            list += ',';
        list += QByteArray::number(qlonglong(rowids[i]));
    }
    list += '}';
    db::Statement remove = prepare(QStringLiteral("DELETE FROM %1 WHERE korvane_row = ANY(?::bigint[])").arg(table));
    remove.bindText(1, QString::fromLatin1(list));
    remove.run();
    db::requireDeleted(*this, table, rowids);
}

} // namespace korvane::postgres
