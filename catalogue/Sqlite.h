#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::sqlite {

class Statement;

// One open SQLite database handle; closed when the object goes.
class Connection
{
public:
    enum class Mode { OpenExisting, Create };

    Connection(const QString& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void execute(const char* sql);
    Statement prepare(const QString& sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    void setBusyTimeout(int milliseconds);
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // The engine's last message, for errors the caller words itself.
    QString lastMessage() const;
    [[noreturn]] void fail(const QString& what) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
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
    void run();  // step to the end, for statements without rows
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

// Commits on commit(), rolls back when left without it.
class Transaction
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace korvane::sqlite
