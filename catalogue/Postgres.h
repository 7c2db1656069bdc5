#pragma once

#include "catalogue/Database.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/Wait.h"

struct pg_conn;
struct pg_result;

// The PostgreSQL engine: a catalogue kept in a database on a server, shared by a workshop.
namespace korvane::postgres {

class Connection final : public db::Connection
{
public:
    // uri: libpq's connection URI (postgresql://...), so that host, port, user, database,
    // sslmode, service and ~/.pgpass work as PostgreSQL users expect.
    Connection(const QString& uri, Mode mode);
    ~Connection() override;

    db::Statement prepare(const QString& sql) override;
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
    QStringList integrityProblems() override;
    std::unique_ptr<Tuning> tuneFor(int cacheMiB, qint64 mappedMiB) override;
    void deleteRows(const QString& table, const std::vector<std::int64_t>& rowids, bool wholeTable) override;

    QString tableProblem(const catalogue::TableDef& table) override;
    void holdSchema() override;
    void createTable(const catalogue::TableDef& table) override;
    void createIndex(const catalogue::TableDef& table) override;
    bool isEmpty() override;

    pg_conn* handle() const { return m_conn; }
    void setChanges(int changes) { m_changes = changes; }
    // Runs a prepared statement (name) or SQL text (sql) and gives its result, which the caller
    // clears. In a write transaction a statement that changes rows and fails undoes only its own
    // work, as in SQLite: the transaction goes on with what came before it.
    pg_result* run(const char* name, const char* sql, int count, const char* const* values, const int* lengths,
        const int* formats, bool changesRows);
    // A name for the next prepared statement of this connection.
    QByteArray nextStatementName() { return "korvane_" + QByteArray::number(++m_statements); }
    // What was sent (sent: PQsend...'s answer) gives back, as PQexec would: the last result, or
    // the first that failed; null when nothing could be sent. Waits as awaitResult does.
    pg_result* results(int sent);
    // The last statement was cancelled here, after its wait for another program's lock had
    // lasted the limit.
    bool gaveUpWaiting() const { return m_gaveUpWaiting; }

private:
    bool hasIndex(const QString& name);
    // Until libpq has a result to give: a statement held back by another program's lock is one
    // wait, told to the observer and ended at the limit.
    void awaitResult();
    // Whether the server holds this connection's statement back for another session's lock,
    // asked on a second connection, made when first needed.
    bool heldBackByAnother();

    struct WatcherClose
    {
        void operator()(pg_conn* connection) const noexcept;
    };

    QString m_uri;
    QString m_where;
    pg_conn* m_conn = nullptr;
    int m_busyTimeout = 0;
    int m_changes = 0;
    bool m_readOnly = false;
    bool m_writing = false; // in a transaction begun for writing
    std::int64_t m_version = 0;
    quint64 m_statements = 0;
    std::unique_ptr<pg_conn, WatcherClose> m_watcher;
    bool m_noWatcher = false;
    bool m_gaveUpWaiting = false;
};

} // namespace korvane::postgres
