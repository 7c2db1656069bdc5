#include "catalogue/Sqlite.h"

#include "catalogue/Error.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace korvane::sqlite {

FailureKind failureKind(int resultCode)
{
    switch (resultCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::Busy;
    case SQLITE_FULL:
        return FailureKind::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Corrupt;
    case SQLITE_READONLY:
        return FailureKind::ReadOnly;
    case SQLITE_CANTOPEN:
        return FailureKind::CannotOpen;
    case SQLITE_IOERR:
        return FailureKind::InputOutput;
    default:
        return FailureKind::Other;
    }
}

QString failureMessage(int resultCode, const QString& path, const QString& engineText)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    switch (failureKind(resultCode)) {
    case FailureKind::Busy:
        return QStringLiteral("目录文件 %1 正被其他程序使用（%2），本次操作未能完成。请稍后再试。")
            .arg(file, engineText);
    case FailureKind::Full:
        return QStringLiteral("磁盘已满，无法写入目录文件 %1（%2）。").arg(file, engineText);
    case FailureKind::Corrupt:
        return QStringLiteral("目录文件 %1 已损坏（%2）。").arg(file, engineText);
    case FailureKind::ReadOnly:
        return QStringLiteral("目录文件 %1 是只读的，不能写入（%2）。").arg(file, engineText);
    case FailureKind::CannotOpen:
        return QStringLiteral("无法打开目录文件 %1（%2）。").arg(file, engineText);
    case FailureKind::InputOutput:
        return QStringLiteral("读写目录文件 %1 时出错（%2）。").arg(file, engineText);
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("目录文件 %1 出错：%2").arg(file, engineText);
}

bool isDamage(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    return failure && failure->kind() == FailureKind::Corrupt;
}

Connection::Connection(const QString& path, Mode mode)
    : m_path(path)
{
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Failure(rc, failureMessage(rc, path, message), message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another copy of the program may hold a short write lock; wait for it rather than fail.
    setBusyTimeout(5000);
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

void Connection::execute(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw Failure(rc, failureMessage(rc, m_path, text), text);
    }
}

int Connection::executeQuietly(const char* sql) noexcept
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

Statement Connection::prepare(const QString& sql)
{
    return Statement(*this, sql);
}

std::int64_t Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    sqlite3_busy_timeout(m_db, milliseconds);
}

std::int64_t Connection::dataVersion()
{
    Statement version(*this, QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.int64(0) : 0;
}

bool Connection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

QString Connection::lastMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void Connection::fail(int resultCode) const
{
    throw Failure(resultCode, failureMessage(resultCode, m_path, lastMessage()), lastMessage());
}

Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(&connection)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection)
    , m_stmt(other.m_stmt)
{
    other.m_stmt = nullptr;
}

void Statement::bind(int index, const QVariant& value)
{
    if (value.isNull())
        bindNull(index);
    else if (value.typeId() == QMetaType::QByteArray)
        bindBlob(index, value.toByteArray());
    else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        bindInt64(index, value.toLongLong());
    else
        bindText(index, value.toString());
}

void Statement::bindInt64(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::bindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::bindBlob(int index, const QByteArray& bytes)
{
    // An empty blob stays a (zero-length) blob, not a null.
    sqlite3_bind_blob(m_stmt, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = m_connection->lastMessage();
    sqlite3_reset(m_stmt);
    // A rule of the table the value breaks is the engine's own message; the rest names the file.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        throw Failure(rc, message, message);
    throw Failure(rc, failureMessage(rc, m_connection->path(), message), message);
}

void Statement::run()
{
    while (step()) { }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

const char* Statement::utf8(int column, int* length) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    *length = sqlite3_column_bytes(m_stmt, column);
    return data;
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return blob(column);
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(int64(column));
    default:
        return text(column);
    }
}

void commitOrRollBack(Connection& connection)
{
    QElapsedTimer waited;
    waited.start();
    int rc = connection.executeQuietly("COMMIT");
    // The busy handler waits for readers already; a COMMIT it gave up on is tried again until
    // the whole wait is used, since SQLite keeps the transaction open after a busy COMMIT.
    while ((rc & 0xFF) == SQLITE_BUSY && waited.elapsed() < connection.busyTimeout()) {
        sqlite3_sleep(20);
        rc = connection.executeQuietly("COMMIT");
    }
    if (rc == SQLITE_OK)
        return;
    const QString text = connection.lastMessage();
    if (connection.inTransaction())
        connection.executeQuietly("ROLLBACK");
    throw Failure(rc, failureMessage(rc, connection.path(), text), text);
}

Transaction::Transaction(Connection& connection, Kind kind)
    : m_connection(connection)
{
    m_connection.execute(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open && m_connection.inTransaction())
        m_connection.executeQuietly("ROLLBACK");
}

void Transaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    commitOrRollBack(m_connection);
}

WriteBatch::WriteBatch(Connection& connection, int intervalMs)
    : m_connection(connection)
    , m_interval(intervalMs)
{ }

WriteBatch::~WriteBatch()
{
    // Rows written before the failure that ends the command are kept where the engine allows.
    end(true);
}

void WriteBatch::end(bool keep) noexcept
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_connection.inTransaction())
        return;
    if (keep) {
        try {
            commitOrRollBack(m_connection);
            return;
        } catch (...) { }
    } else {
        m_connection.executeQuietly("ROLLBACK");
    }
    m_lostWork = true;
}

void WriteBatch::begin()
{
    m_connection.execute("BEGIN IMMEDIATE");
    m_open = true;
    m_clock.start();
}

void WriteBatch::tick()
{
    if (!m_open) {
        begin();
    } else if (m_clock.elapsed() >= m_interval) {
        commit();
        begin();
    }
}

void WriteBatch::commit()
{
    if (!m_open)
        return;
    m_open = false;
    try {
        commitOrRollBack(m_connection);
    } catch (...) {
        m_lostWork = true;
        throw;
    }
}

} // namespace korvane::sqlite
