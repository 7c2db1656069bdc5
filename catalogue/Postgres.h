#pragma once

#include "catalogue/Database.h"
#include "catalogue/ServerAddress.h"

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

private:
    QString m_uri;
    QString m_where;
    pg_conn* m_conn = nullptr;
    int m_busyTimeout = 0;
    int m_changes = 0;
    bool m_readOnly = false;
    bool m_writing = false; // in a transaction begun for writing
    std::int64_t m_version = 0;
    quint64 m_statements = 0;
};

} // namespace korvane::postgres
