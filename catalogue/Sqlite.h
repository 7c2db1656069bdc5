#pragma once

#include "catalogue/Error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::sqlite {

class Statement;

// What went wrong in the engine, as far as a user's next step depends on it.
enum class FailureKind { Busy, Full, Corrupt, ReadOnly, CannotOpen, InputOutput, Other };

FailureKind failureKind(int resultCode);

// The one wording of the engine's failures that users see: the file, what happened, and the
// engine's own text as the reason.
QString failureMessage(int resultCode, const QString& path, const QString& engineText);

// An engine failure; kind() lets commands tell a busy catalogue from a damaged one.
class Failure : public Error
{
public:
    Failure(int resultCode, const QString& message, const QString& engineText)
        : Error(message)
        , m_code(resultCode)
        , m_engineText(engineText)
    { }
    int resultCode() const { return m_code; }
    FailureKind kind() const { return failureKind(m_code); }
    const QString& engineText() const { return m_engineText; }

private:
    int m_code;
    QString m_engineText;
};

bool isDamage(const std::exception& error);

// One open SQLite database handle; closed when the object goes.
class Connection
{
public:
    enum class Mode { OpenExisting, Create, ReadOnly };

    Connection(const QString& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void execute(const char* sql);
    void execute(const QString& sql) { execute(sql.toUtf8().constData()); }
    // Runs a statement without reporting a failure, for clean-up paths; returns the result code.
    int executeQuietly(const char* sql) noexcept;
    Statement prepare(const QString& sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    bool isReadOnly() const;
    // Changes other connections committed since this one last looked show as a new number.
    std::int64_t dataVersion();
    // Writes this program made to a table through any of its datasets, so that one dataset can
    // tell whether another changed the table under it.
    void noteWrite(const QString& table) { ++m_writes[table]; }
    std::uint64_t writeCount(const QString& table) const
    {
        const auto it = m_writes.find(table);
        return it == m_writes.end() ? 0 : it->second;
    }
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // The engine's last message, for errors the caller words itself.
    QString lastMessage() const;
    [[noreturn]] void fail(int resultCode) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    int m_busyTimeout = 0;
    std::map<QString, std::uint64_t> m_writes;
};

// A prepared statement, reset for reuse between executions.
class Statement
{
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    void bind(int index, const QVariant& value); // 1-based; a null QVariant binds NULL
    void bindInt64(int index, std::int64_t value);
    void bindText(int index, const QString& text);
    void bindBlob(int index, const QByteArray& bytes);
    void bindNull(int index);

    bool step(); // true while a row is there
    void run(); // step to the end, for statements without rows
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The raw UTF-8 bytes of a text column, valid until the next step.
    const char* utf8(int column, int* length) const;
    QVariant value(int column) const;

private:
    Connection* m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

// All or nothing: commit() makes the work last; leaving without it rolls it back. A commit that
// fails rolls back too and throws, so no transaction outlives the work that opened it.
class Transaction
{
public:
    enum class Kind { Read, Write };

    explicit Transaction(Connection& connection, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    bool isOpen() const { return m_open; }

private:
    Connection& m_connection;
    bool m_open = false;
};

// A long command's writes, grouped into transactions so that they do not pay a disk flush per
// row. tick() comes before each write: it begins the first transaction (so that whatever the
// command shows before it is on the screen while the lock is awaited) and commits at intervals;
// commit() ends the batch. Left without commit() (a failure is unwinding), the rows written so
// far are kept when the engine lets them be, else rolled back: either way no transaction stays
// open.
class WriteBatch
{
public:
    explicit WriteBatch(Connection& connection, int intervalMs = 500);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    void tick();
    void commit();
    // After a failure: keeps what was written when keep is true and the engine allows it,
    // else rolls it back. Never throws.
    void end(bool keep) noexcept;
    // Whether written rows were rolled back, so that what a dataset holds of them is stale.
    bool lostWork() const { return m_lostWork; }

private:
    void begin();

    Connection& m_connection;
    int m_interval;
    bool m_open = false;
    bool m_lostWork = false;
    QElapsedTimer m_clock;
};

// COMMIT, waiting out readers for as long as the busy timeout allows; rolls back and throws
// when it cannot, so the caller never mistakes uncommitted work for done.
void commitOrRollBack(Connection& connection);

} // namespace korvane::sqlite
