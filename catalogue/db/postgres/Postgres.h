#pragma once

#include "catalogue/db/Database.h"
#include "catalogue/db/TableStream.h"
#include "catalogue/db/Wait.h"
#include "catalogue/db/postgres/ServerAddress.h"

#include <QByteArray>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

// The PostgreSQL engine: a catalogue kept in a database on a server, shared by a workshop.
namespace korvane::postgres {

// A result of libpq's, cleared when its owner goes.
struct ResultClear
{
    void operator()(pg_result* result) const noexcept;
};
using Result = std::unique_ptr<pg_result, ResultClear>;

// A connection of libpq's, closed when its owner goes.
struct ConnectionFinish
{
    void operator()(pg_conn* connection) const noexcept;
};
using ConnectionHandle = std::unique_ptr<pg_conn, ConnectionFinish>;

class NotificationWatch;

// Statements are written with ? for their parameters; the server wants $1, $2, ... count: how many.
QByteArray numberedParameters(const QString& sql, int* count);

// Rows sent to the server in one stream for a COPY … FROM STDIN. A failure of the server's shows
// at finish() at the latest.
class RowStream
{
public:
    virtual ~RowStream() = default;
    // Values in the statement's column order: null QVariants for NULL, QByteArray for binary,
    // db::Utf8Text as its bytes, anything else as its text.
    virtual void write(const std::vector<QVariant>& values) = 0;
    // Gives how many rows the statement added: those a trigger left out are not counted.
    virtual std::int64_t finish() = 0;
};

class Connection final : public db::Connection
{
public:
    // uri: libpq's connection URI (postgresql://...), so that host, port, user, database,
    // sslmode, service and ~/.pgpass work as PostgreSQL users expect.
    Connection(const QString& uri, Mode mode);
    ~Connection() override;

    db::Statement prepare(const QString& sql) override;
    db::Statement prepareStreamed(const QString& sql) override;
    // COPY … TO STDOUT, the planner left to read the rows in the order it finds best.
    db::Statement prepareBulkRead(const QString& sql) override;
    using db::Connection::execute;
    void execute(const QString& sql) override;
    bool executeQuietly(const char* sql) noexcept override;

    int changes() const override { return m_changes; }
    bool inTransaction() const override;
    bool isReadOnly() const override { return m_readOnly; }
    void setBusyTimeout(int milliseconds) override;
    int busyTimeout() const override { return m_busyTimeout; }
    QString where() const override { return m_where; }
    QString path() const override { return m_uri; }
    std::unique_ptr<db::Connection> openAnother(Mode mode) const override;
    const db::Dialect& sql() const override;

    void begin(TransactionKind kind, const QString& table = {}) override;
    void commit() override;
    void rollBack() noexcept override;

    std::int64_t dataVersion() override;
    std::unique_ptr<db::ChangeWatch> watchChanges(std::function<void()> changed) override;
    QStringList integrityProblems() override;
    bool missingRowIsDamage() const override { return false; }
    std::unique_ptr<Tuning> tuneFor(int cacheMiB, qint64 mappedMiB) override;
    // The rows streamed into a temporary table and merged by one statement: a round trip a row
    // would cost more than the merging.
    int mergeRows(const db::TableDef& table, db::RowsToMerge& rows, db::WriteBatch& batch) override;
    // Sorted by the server and sent by COPY … TO STDOUT.
    std::unique_ptr<db::TableStream> streamTable(const db::TableDef& table, const QString& columns) override;
    // One COPY … FROM STDIN, whose count of the rows it added is checked.
    std::int64_t addRows(const db::TableDef& table, db::RowsToAdd& rows) override;
    void deleteAll(const QString& table) override;
    void deleteRows(const QString& table, const std::vector<std::int64_t>& rowids) override;

    QString tableProblem(const db::TableDef& table) override;
    void holdSchema() override;
    void createTable(const db::TableDef& table) override;
    void createIndex(const db::TableDef& table) override;
    bool isEmpty() override;
    void createChangeCounter() override;
    bool dropUnusedTables(const std::vector<const db::TableDef*>& tables) override;

    // The rows of a statement without parameters, read once from first to last by COPY … TO
    // STDOUT; read only by isNull, utf8, text and value.
    db::Statement prepareCopied(const QString& sql);
    // A stream of rows for a statement such as COPY … FROM STDIN.
    std::unique_ptr<RowStream> streamRows(const QString& sql);

    pg_conn* handle() const { return m_conn.get(); }
    void setChanges(int changes) { m_changes = changes; }
    // Runs a prepared statement (name) or SQL text (sql) and gives its result. In a write
    // transaction a statement that changes rows and fails undoes only its own work, as in SQLite:
    // the transaction goes on with what came before it.
    Result run(const char* name, const char* sql, int count, const char* const* values, const int* lengths,
        const int* formats, bool changesRows);
    // A name for the next prepared statement of this connection.
    QByteArray nextStatementName() { return "korvane_" + QByteArray::number(++m_statements); }
    // What was sent (sent: PQsend...'s answer) gives back, as PQexec would: the last result, or
    // the first that failed; null when nothing could be sent. Waits as awaitResult does.
    Result results(int sent);
    // The next result of what was sent, once the server has it (waits as awaitResult does).
    Result nextResult();
    // The last statement was cancelled here, after its wait for another program's lock had
    // lasted the limit.
    bool gaveUpWaiting() const { return m_gaveUpWaiting; }
    // The failure a result of this connection stands for (null: none came), naming the catalogue.
    [[noreturn]] void throwFailure(const pg_result* result) const;
    // The watch that takes the notifications the server sends this connection (none: nobody listens).
    void setNotificationWatch(NotificationWatch* watch) { m_notificationWatch = watch; }

private:
    // A connection to the server that the name (a URI or keyword/value string) gives.
    static ConnectionHandle connectTo(const QByteArray& name, const char* application);
    bool hasIndex(const QString& name);
    // Whether a DELETE of the whole table leaves no row: nothing of another program's on it.
    bool deleteKeepsNone(const QString& table);
    // Whether the catalogue's change counter is there, bumped by both tables' triggers, and
    // readable by this user.
    bool countsChanges();
    // Until libpq has a result to give: a statement held back by another program's lock is one
    // wait, told to the observer and ended at the limit.
    void awaitResult();
    // Whether the server holds this connection's statement back for another session's lock,
    // asked on a second connection, made when first needed.
    bool heldBackByAnother();
    // What libpq read of notifications with a statement's results goes to the watch: the socket
    // has nothing more to tell of them.
    void passOnNotifications();
    // Whether the catalogue's triggers notify those who listen of each change (changesChannel).
    bool changesAreTold();

    QString m_uri;
    QString m_where;
    ConnectionHandle m_conn;
    int m_busyTimeout = 0;
    int m_changes = 0;
    bool m_readOnly = false;
    bool m_writing = false; // in a transaction begun for writing
    std::int64_t m_version = 0;
    bool m_countsChanges = false; // once seen, for the connection's life
    quint64 m_statements = 0;
    ConnectionHandle m_watcher;
    bool m_noWatcher = false;
    bool m_gaveUpWaiting = false;
    NotificationWatch* m_notificationWatch = nullptr;
};

} // namespace korvane::postgres
