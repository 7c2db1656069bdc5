#include "catalogue/Postgres.h"

#include "catalogue/Schema.h"
#include "catalogue/ServerAddress.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <libpq-fe.h>
#include <map>
#include <optional>
#include <poll.h>
#include <utility>

namespace korvane::postgres {

namespace {

using db::Failure;
using db::FailureKind;

// Type oids of the columns the program reads.
constexpr Oid byteaOid = 17;
constexpr Oid int8Oid = 20;
constexpr Oid int2Oid = 21;
constexpr Oid int4Oid = 23;

FailureKind kindOf(const char* sqlState)
{
    const QByteArray state(sqlState ? sqlState : "");
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014")
        return FailureKind::Busy;
    if (state.startsWith("23") || state == "22001" || state.startsWith("22"))
        return FailureKind::Rule;
    if (state == "53100")
        return FailureKind::Full;
    if (state == "XX001" || state == "XX002")
        return FailureKind::Corrupt;
    if (state == "25006" || state == "42501")
        return FailureKind::ReadOnly;
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return FailureKind::Lost;
    return FailureKind::Other;
}

QString engineText(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "").trimmed();
    for (const char* prefix : {"ERROR:", "FATAL:"})
        if (text.startsWith(QLatin1String(prefix)))
            text = text.mid(int(qstrlen(prefix))).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0);
}

[[noreturn]] void throwFailure(const Connection& connection, PGresult* result)
{
    FailureKind kind = result ? kindOf(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : FailureKind::Lost;
    QString text = engineText(result ? PQresultErrorMessage(result) : PQerrorMessage(connection.handle()));
    if (PQstatus(connection.handle()) == CONNECTION_BAD)
        kind = FailureKind::Lost;
    else if (connection.gaveUpWaiting())
        // Cancelled here, once the wait for another program's lock had lasted its limit.
        text = QStringLiteral("canceling statement due to lock timeout");
    if (result)
        PQclear(result);
    // The server's own words alone would not say which catalogue refused, nor in the user's language.
    if (kind == FailureKind::Rule)
        throw Failure(kind, QStringLiteral("%1 不接受这项修改（%2）。").arg(connection.where(), text), text);
    throw Failure(kind, db::failureMessage(kind, connection.where(), text), text);
}

// Statements are written with ? for their parameters; the server wants $1, $2, ...
QByteArray numberedParameters(const QString& sql, int* count)
{
    const QByteArray utf8 = sql.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 16);
    char quote = 0;
    *count = 0;
    for (const char c : utf8) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++*count);
        } else {
            out += c;
        }
    }
    return out;
}

// A statement that changes rows, which a write transaction keeps apart (Connection::run).
bool changesRows(const QByteArray& sql)
{
    const QByteArray verb = sql.trimmed().left(6).toUpper();
    return verb == "INSERT" || verb == "UPDATE" || verb == "DELETE";
}

class Cursor final : public db::Cursor
{
public:
    Cursor(Connection& connection, const QString& sql)
        : m_connection(connection)
        , m_name(connection.nextStatementName())
        , m_changesRows(changesRows(sql.toUtf8()))
    {
        int parameters = 0;
        const QByteArray text = numberedParameters(sql, &parameters);
        PGresult* prepared = connection.results(
            PQsendPrepare(connection.handle(), m_name.constData(), text.constData(), parameters, nullptr));
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            throwFailure(connection, prepared);
        PQclear(prepared);
        m_values.resize(std::size_t(parameters));
        m_null.assign(std::size_t(parameters), true);
        m_binary.assign(std::size_t(parameters), 0);
    }
    ~Cursor() override
    {
        PQclear(m_result);
        // A statement left on a transaction that failed goes with the connection instead.
        const QByteArray deallocate = "DEALLOCATE " + m_name;
        m_connection.executeQuietly(deallocate.constData());
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    void bindInt64(int index, std::int64_t value) override { set(index, QByteArray::number(qlonglong(value)), false); }
    void bindText(int index, const QString& text) override { set(index, text.toUtf8(), false); }
    void bindBlob(int index, const QByteArray& bytes) override { set(index, bytes, true); }
    void bindNull(int index) override
    {
        check(index);
        m_null[std::size_t(index - 1)] = true;
    }

    bool step() override
    {
        if (!m_result) {
            std::vector<const char*> values(m_values.size());
            std::vector<int> lengths(m_values.size());
            for (std::size_t i = 0; i < m_values.size(); ++i) {
                values[i] = m_null[i] ? nullptr : m_values[i].constData();
                lengths[i] = int(m_values[i].size());
            }
            PGresult* result = m_connection.run(m_name.constData(), nullptr, int(values.size()), values.data(),
                lengths.data(), m_binary.data(), m_changesRows);
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                throwFailure(m_connection, result);
            m_result = result;
            m_row = -1;
            m_connection.setChanges(std::atoi(PQcmdTuples(result)));
        }
        ++m_row;
        return m_row < PQntuples(m_result);
    }
    void reset() override
    {
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        std::fill(m_null.begin(), m_null.end(), true);
    }
    std::int64_t insert() override
    {
        if (!step())
            throw Failure(FailureKind::Other, QStringLiteral("%1 没有给出新行的行号。").arg(m_connection.where()), {});
        const std::int64_t rowid = int64(0);
        reset();
        return rowid;
    }

    int columnCount() const override { return m_result ? PQnfields(m_result) : 0; }
    bool isNull(int column) const override { return PQgetisnull(m_result, m_row, column) == 1; }
    std::int64_t int64(int column) const override
    {
        return std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
    }
    QString text(int column) const override
    {
        return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    }
    QByteArray blob(int column) const override
    {
        if (PQftype(m_result, column) != byteaOid)
            return QByteArray(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
        std::size_t length = 0;
        unsigned char* bytes
            = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, m_row, column)), &length);
        QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return copy;
    }
    const char* utf8(int column, int* length) const override
    {
        *length = PQgetlength(m_result, m_row, column);
        return PQgetvalue(m_result, m_row, column);
    }
    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        switch (PQftype(m_result, column)) {
        case byteaOid:
            return blob(column);
        case int8Oid:
        case int4Oid:
        case int2Oid:
            return QVariant::fromValue<qlonglong>(int64(column));
        default:
            return text(column);
        }
    }

private:
    void check(int index) const
    {
        if (index < 1 || std::size_t(index) > m_values.size())
            throw Error(QStringLiteral("语句没有第 %1 个参数").arg(index));
    }
    void set(int index, QByteArray bytes, bool binary)
    {
        check(index);
        m_values[std::size_t(index - 1)] = std::move(bytes);
        m_null[std::size_t(index - 1)] = false;
        m_binary[std::size_t(index - 1)] = binary ? 1 : 0;
    }

    Connection& m_connection;
    QByteArray m_name;
    bool m_changesRows;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<int> m_binary;
    PGresult* m_result = nullptr;
    int m_row = -1;
};

// ASCII letters folded, as SQLite's LIKE folds them, whatever the server's locale.
QString foldedAscii(const QString& expression)
{
    return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')").arg(expression);
}

class Dialect final : public db::Dialect
{
public:
    QString rowid() const override { return QStringLiteral("korvane_row"); }
    QString bytewise(const QString& expression) const override
    {
        // A parameter has no type of its own to collate until it is given one.
        if (expression == QLatin1String("?"))
            return QStringLiteral("?::text COLLATE \"C\"");
        return expression + QStringLiteral(" COLLATE \"C\"");
    }
    // The server puts nulls last unless told otherwise.
    QString ascending(const QString& expression) const override
    {
        return bytewise(expression) + QStringLiteral(" NULLS FIRST");
    }
    QString unchanged(const catalogue::FieldDef& field) const override
    {
        // Text byte by byte, whatever the column's collation: a change of letter case is a change.
        if (field.kind == catalogue::FieldKind::WideString || field.kind == catalogue::FieldKind::Memo)
            return QStringLiteral("%1 COLLATE \"C\" IS NOT DISTINCT FROM ?::text COLLATE \"C\"").arg(field.name);
        return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(field.name);
    }
    QString contentLength(const QString& column) const override
    {
        return QStringLiteral("octet_length(%1)").arg(column);
    }
    QString readable(const catalogue::FieldDef& field) const override
    {
        // The program's stored form of a date and time, not the server's; one that form cannot
        // give (a fraction of a second, infinity, a year outside 1 to 9999) reads as the server
        // writes it rather than cut or blank.
        if (field.kind == catalogue::FieldKind::DateTime)
            return QStringLiteral("CASE WHEN %1 = date_trunc('second', %1) AND %1 >= '0001-01-01' AND %1 < "
                                  "'10000-01-01' THEN to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS') ELSE %1::text END")
                .arg(field.name);
        return field.name;
    }
    QString insert(const QString& table, const QStringList& columns) const override
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING korvane_row")
            .arg(table, columns.join(QStringLiteral(", ")), parameters(columns.size()));
    }
    QString searchRowids(const QString& table, const QString& column, const QStringList& keys) const override
    {
        // LIKE on the folded texts, byte by byte and without an escape character: SQLite's LIKE.
        return QStringLiteral("SELECT korvane_row FROM %1 WHERE %2 LIKE %3 ESCAPE '' ORDER BY %4")
            .arg(table, bytewise(foldedAscii(column)), foldedAscii(QStringLiteral("?::text")), keyOrder(keys));
    }
    QString like(const QString& expression) const override
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE ''")
            .arg(bytewise(foldedAscii(expression)), foldedAscii(QStringLiteral("?::text")));
    }
    QString selectInOrder(const QString& table, const QString& columns) const override
    {
        // One round trip for many rows, which come back in the order of the list.
        return QStringLiteral("SELECT %2 FROM unnest(?::bigint[]) WITH ORDINALITY AS wanted(id, place) "
                              "JOIN %1 ON %1.korvane_row = wanted.id ORDER BY wanted.place")
            .arg(table, columns);
    }
    QString countRows(const QString& table) const override
    {
        return QStringLiteral("SELECT count(*) FROM %1").arg(table);
    }
};

class NoTuning final : public db::Connection::Tuning
{ };

// A column as the server describes it once made from columnType: format_type's words, and the
// collation of a text column.
struct ColumnKind
{
    QString type;
    QString collation;
};

ColumnKind columnKind(const catalogue::FieldDef& field)
{
    switch (field.kind) {
    case catalogue::FieldKind::WideString:
        return {QStringLiteral("character varying(%1)").arg(field.size), QStringLiteral("C")};
    case catalogue::FieldKind::Memo:
        return {QStringLiteral("text"), QStringLiteral("C")};
    case catalogue::FieldKind::DateTime:
        return {QStringLiteral("timestamp without time zone"), {}};
    case catalogue::FieldKind::Blob:
        return {QStringLiteral("bytea"), {}};
    }
    return {QStringLiteral("text"), {}};
}

QString columnType(const catalogue::FieldDef& field)
{
    switch (field.kind) {
    case catalogue::FieldKind::WideString:
        return QStringLiteral("varchar(%1) COLLATE \"C\"").arg(field.size);
    case catalogue::FieldKind::Memo:
        return QStringLiteral("text COLLATE \"C\"");
    case catalogue::FieldKind::DateTime:
        return QStringLiteral("timestamp");
    case catalogue::FieldKind::Blob:
        return QStringLiteral("bytea");
    }
    return QStringLiteral("text");
}

} // namespace

namespace {

// What the name says wins over these, which come before it: a server that does not answer, or a
// network that drops, ends in a message rather than a wait without end.
PGconn* connectTo(const QByteArray& name, const char* application)
{
    const char* keywords[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", "1", "15", "5", "3", application, name.constData(), "UTF8", nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

bool failed(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
}

} // namespace

Connection::Connection(const QString& uri, Mode mode)
    : m_uri(uri)
    , m_where(describe(uri))
{
    // libpq's own words for a name it cannot read may quote the password.
    if (const QString malformed = malformedAddress(uri); !malformed.isEmpty())
        throw Failure(FailureKind::CannotOpen, malformed, malformed);
    m_conn = connectTo(uri.toUtf8(), "korvane");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString text = withoutPassword(engineText(PQerrorMessage(m_conn)), uri);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw Failure(FailureKind::CannotOpen, db::failureMessage(FailureKind::CannotOpen, m_where, text), text);
    }
    // The server's notices ("already exists, skipping") are not the user's business.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    // Statements that run for ever would hold the window; a lock is waited for as SQLite waits.
    execute("SET statement_timeout = 300000");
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

Connection::~Connection()
{
    PQfinish(m_conn);
}

void Connection::WatcherClose::operator()(pg_conn* connection) const noexcept
{
    PQfinish(connection);
}

db::Statement Connection::prepare(const QString& sql)
{
    return db::Statement(std::make_unique<Cursor>(*this, sql));
}

PGresult* Connection::run(const char* name, const char* sql, int count, const char* const* values, const int* lengths,
    const int* formats, bool changesRows)
{
    // The statement between a savepoint and its release, in one round trip; a connection that
    // cannot take a pipeline (a broken one) runs it alone and gives its failure.
    if (!m_writing || !changesRows || PQenterPipelineMode(m_conn) != 1) {
        if (name)
            return results(PQsendQueryPrepared(m_conn, name, count, values, lengths, formats, 0));
        return results(PQsendQuery(m_conn, sql));
    }
    m_gaveUpWaiting = false;
    PQsendQueryParams(m_conn, "SAVEPOINT korvane_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (name)
        PQsendQueryPrepared(m_conn, name, count, values, lengths, formats, 0);
    else
        PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(m_conn, "RELEASE SAVEPOINT korvane_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(m_conn);
    // One result and then none for each of the three, then the sync; a connection that broke
    // gives no more.
    PGresult* results[3] = {nullptr, nullptr, nullptr};
    int command = 0;
    for (;;) {
        awaitResult();
        PGresult* result = PQgetResult(m_conn);
        if (!result) {
            if (PQstatus(m_conn) == CONNECTION_BAD || ++command > 3)
                break;
            continue;
        }
        if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        if (command < 3 && !results[command])
            results[command] = result;
        else
            PQclear(result);
    }
    PQexitPipelineMode(m_conn);
    const auto failed = [](PGresult* result) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    };
    int failedAt = -1;
    for (int i = 0; i < 3 && failedAt < 0; ++i) {
        if (failed(results[i]))
            failedAt = i;
    }
    if (failedAt < 0) {
        PQclear(results[0]);
        PQclear(results[2]);
        return results[1];
    }
    for (int i = 0; i < 3; ++i) {
        if (i != failedAt)
            PQclear(results[i]);
    }
    if (PQstatus(m_conn) != CONNECTION_BAD)
        executeQuietly("ROLLBACK TO SAVEPOINT korvane_statement; RELEASE SAVEPOINT korvane_statement");
    return results[failedAt];
}

PGresult* Connection::results(int sent)
{
    m_gaveUpWaiting = false;
    if (sent != 1)
        return nullptr;
    // As PQexec gives them: the last result, or the first that failed.
    PGresult* kept = nullptr;
    for (;;) {
        awaitResult();
        PGresult* result = PQgetResult(m_conn);
        if (!result)
            break;
        if (kept && failed(kept)) {
            PQclear(result);
        } else {
            PQclear(kept);
            kept = result;
        }
    }
    return kept;
}

void Connection::awaitResult()
{
    if (PQisBusy(m_conn) == 0)
        return;
    QElapsedTimer running;
    running.start();
    std::unique_ptr<db::Wait> wait;
    qint64 looked = 0;
    pollfd socket {PQsocket(m_conn), POLLIN, 0};
    while (PQisBusy(m_conn) == 1) {
        socket.revents = 0;
        const int ready = ::poll(&socket, 1, wait ? 20 : 50);
        if (ready < 0 && errno != EINTR)
            return;
        // A connection that broke has its say in PQgetResult.
        if (ready > 0 && PQconsumeInput(m_conn) == 0)
            return;
        if (PQisBusy(m_conn) == 0)
            return;
        // A statement that takes a moment may be held back by another program's lock: the
        // server says whose, and the observer hears of it as of any wait.
        if (running.elapsed() - looked >= (wait ? 500 : 200)) {
            looked = running.elapsed();
            if (!heldBackByAnother())
                wait.reset();
            else if (!wait)
                wait = std::make_unique<db::Wait>(m_busyTimeout, [this] { return m_where; });
        }
        if (wait && !m_gaveUpWaiting && !wait->stillHeld()) {
            // The server's lock_timeout ends each lock's wait; this ends the statement's.
            m_gaveUpWaiting = true;
            if (PGcancel* cancel = PQgetCancel(m_conn)) {
                char error[256];
                PQcancel(cancel, error, int(sizeof error));
                PQfreeCancel(cancel);
            }
        }
    }
}

bool Connection::heldBackByAnother()
{
    if (!m_watcher && !m_noWatcher) {
        m_watcher.reset(connectTo(m_uri.toUtf8(), "korvane (waits)"));
        if (PQstatus(m_watcher.get()) != CONNECTION_OK) {
            m_watcher.reset();
            m_noWatcher = true;
        } else {
            PQclear(PQexec(m_watcher.get(), "SET statement_timeout = 5000"));
        }
    }
    // Without a second connection to ask, a statement that takes this long is taken for held back.
    if (!m_watcher)
        return true;
    const QByteArray backend = QByteArray::number(PQbackendPID(m_conn));
    const char* values[] = {backend.constData()};
    PGresult* answer = PQexecParams(
        m_watcher.get(), "SELECT cardinality(pg_blocking_pids($1::int)) > 0", 1, nullptr, values, nullptr, nullptr, 0);
    const bool held = PQresultStatus(answer) == PGRES_TUPLES_OK && PQntuples(answer) == 1
                      && qstrcmp(PQgetvalue(answer, 0, 0), "t") == 0;
    PQclear(answer);
    return held;
}

void Connection::execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    PGresult* result = run(nullptr, text.constData(), 0, nullptr, nullptr, nullptr, changesRows(text));
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwFailure(*this, result);
    m_changes = std::atoi(PQcmdTuples(result));
    PQclear(result);
}

bool Connection::executeQuietly(const char* sql) noexcept
{
    PGresult* result = PQexec(m_conn, sql);
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool Connection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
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
    static const Dialect dialect;
    return dialect;
}

void Connection::begin(TransactionKind kind, const QString& table)
{
    if (kind == TransactionKind::Read) {
        // One state of the catalogue for everything the transaction reads.
        execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        return;
    }
    execute("BEGIN");
    // As SQLite's write lock: one writer of the table at a time, readers unhindered.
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
    PGresult* result = results(PQsendQuery(m_conn, "COMMIT"));
    const ExecStatusType status = PQresultStatus(result);
    // A transaction that failed earlier answers COMMIT with ROLLBACK: nothing was kept.
    const bool rolledBack = status == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    if (status == PGRES_COMMAND_OK && !rolledBack) {
        PQclear(result);
        return;
    }
    if (rolledBack) {
        PQclear(result);
        const QString text = QStringLiteral("事务中的语句失败，事务已回滚");
        throw Failure(FailureKind::Other, db::failureMessage(FailureKind::Other, m_where, text), text);
    }
    rollBack();
    throwFailure(*this, result);
}

void Connection::rollBack() noexcept
{
    m_writing = false;
    if (inTransaction())
        executeQuietly("ROLLBACK");
}

std::int64_t Connection::dataVersion()
{
    // The server tells no one what others committed: the snapshot never stands for the table.
    return ++m_version;
}

QStringList Connection::integrityProblems()
{
    // The server keeps its own files sound; what can be checked from here is that the tables answer.
    QStringList problems;
    for (const catalogue::TableDef* table : {&catalogue::componentTable(), &catalogue::packageTable()}) {
        const QString problem = tableProblem(*table);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

std::unique_ptr<db::Connection::Tuning> Connection::tuneFor(int, qint64)
{
    return std::make_unique<NoTuning>();
}

void Connection::deleteRows(const QString& table, const std::vector<std::int64_t>& rowids, bool wholeTable)
{
    if (wholeTable) {
        execute(QStringLiteral("DELETE FROM %1").arg(table));
        return;
    }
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
}

QString Connection::tableProblem(const catalogue::TableDef& table)
{
    db::Statement kind = prepare(QStringLiteral("SELECT table_type FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() AND table_name = lower(?)"));
    kind.bindText(1, table.name);
    if (!kind.step())
        return QStringLiteral("缺少表 %1").arg(table.name);
    if (kind.text(0) != QLatin1String("BASE TABLE"))
        return QStringLiteral("%1 不是表，而是 %2").arg(table.name, kind.text(0));
    // Each column as the server keeps it: its type with the width, its collation, and whether
    // the server numbers it.
    db::Statement columns = prepare(
        QStringLiteral("SELECT upper(a.attname), format_type(a.atttypid, a.atttypmod), coalesce(co.collname, ''), "
                       "a.attidentity <> '' FROM pg_attribute a LEFT JOIN pg_collation co ON co.oid = a.attcollation "
                       "WHERE a.attrelid = (SELECT c.oid FROM pg_class c WHERE c.relname = lower(?) "
                       "AND c.relnamespace = current_schema()::regnamespace) AND a.attnum > 0 AND NOT a.attisdropped "
                       "ORDER BY a.attnum"));
    columns.bindText(1, table.name);
    struct Found
    {
        QString type;
        QString collation;
        bool numbered;
    };
    QStringList names;
    std::map<QString, Found> found;
    std::optional<Found> rowNumber;
    while (columns.step()) {
        Found column {columns.text(1), columns.text(2), columns.text(3) == QLatin1String("t")};
        if (columns.text(0) == QLatin1String("KORVANE_ROW")) {
            rowNumber = column;
        } else {
            names << columns.text(0);
            found[columns.text(0)] = column;
        }
    }
    if (QString problem = catalogue::columnsProblem(table, names); !problem.isEmpty())
        return problem;
    if (!rowNumber)
        return QStringLiteral("表 %1 没有行号列 korvane_row").arg(table.name);
    if (rowNumber->type != QLatin1String("bigint") || !rowNumber->numbered)
        return QStringLiteral("表 %1 的行号列 korvane_row 是 %2%3，而本程序的是由服务器编号的 bigint")
            .arg(table.name, rowNumber->type, rowNumber->numbered ? QString() : QStringLiteral("（不由服务器编号）"));
    for (const catalogue::FieldDef& field : table.fields) {
        const Found& column = found[field.name.toUpper()];
        const ColumnKind wanted = columnKind(field);
        if (column.type != wanted.type)
            return QStringLiteral("表 %1 的列 %2 是 %3，而本程序的是 %4")
                .arg(table.name, field.name, column.type, wanted.type);
        if (column.collation != wanted.collation)
            return QStringLiteral("表 %1 的列 %2 按排序规则 \"%3\" 比较，而本程序按 \"%4\"（逐字节）比较")
                .arg(table.name, field.name, column.collation, wanted.collation);
    }
    return {};
}

void Connection::createTable(const catalogue::TableDef& table)
{
    QStringList columns {QStringLiteral("korvane_row bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")};
    for (const catalogue::FieldDef& field : table.fields)
        columns << QStringLiteral("%1 %2").arg(field.name, columnType(field));
    execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", "))));
}

void Connection::holdSchema()
{
    // One key for every program of ours on this database ("Korvane" in ASCII).
    execute("SELECT pg_advisory_xact_lock(21198316917337701)");
}

bool Connection::hasIndex(const QString& name)
{
    db::Statement index = prepare(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = lower(?) AND relkind = 'i' "
                                                 "AND relnamespace = current_schema()::regnamespace"));
    index.bindText(1, name);
    return index.step();
}

void Connection::createIndex(const catalogue::TableDef& table)
{
    // Looked for first: CREATE INDEX, even IF NOT EXISTS, waits for every writer of the table,
    // and two made at once collide in the server's catalogue.
    if (hasIndex(table.indexName))
        return;
    QStringList columns;
    for (const QString& column : table.indexColumns.split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns << sql().ascending(column.trimmed());
    const QString create = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                               .arg(table.indexName, table.name, columns.join(QStringLiteral(", ")));
    if (inTransaction()) {
        holdSchema();
        if (!hasIndex(table.indexName))
            execute(create);
        return;
    }
    db::Transaction transaction(*this);
    holdSchema();
    if (!hasIndex(table.indexName))
        execute(create);
    transaction.commit();
}

bool Connection::isEmpty()
{
    db::Statement count = prepare(
        QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"));
    return count.step() && count.int64(0) == 0;
}

} // namespace korvane::postgres
