/*
 * Carries the database interface on SQLite: it opens files, runs prepared statements and
 * transactions, waits for locks and checks the schema. While another connection holds a lock, the
 * busy handler calls pauseForLock(), whose Wait is made at the first pause and shared by the
 * pauses after it; lockWaitOver() follows once the engine call has returned. Failures that are to
 * be reported go through throwFailure(), which sorts the result code into a kind and words the
 * message. Cursors and tunings keep a reference to their Connection and work through its handle,
 * so they are for use while it lives.
 */
#include "catalogue/Sqlite.h"

#include "catalogue/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace korvane::sqlite {

// The low byte of an extended result code is its primary code, and openHandle() turns extended
// codes on. SQLITE_BUSY_SNAPSHOT, 517, is 2 * 256 + 5, so the mask leaves 5, SQLITE_BUSY, and it
// counts as Busy like the plain code.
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
    case SQLITE_CONSTRAINT:
        return FailureKind::Rule;
    default:
        return FailureKind::Other;
    }
}

namespace {

QString fileWhere(const QString& path)
{
    return QStringLiteral("目录文件 %1").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// Takes the engine's text as a copy made by the caller, because a later call on the same handle
// may overwrite what sqlite3_errmsg() returns. The bare text travels in the Failure beside the
// worded message; integrityProblems() reads it from there.
[[noreturn]] void throwFailure(int rc, const QString& path, const QString& engineText)
{
    const FailureKind kind = failureKind(rc);
    throw Failure(kind, db::failureMessage(kind, fileWhere(path), engineText), engineText);
}

// Owns one prepared statement from construction to finalize. Parameters are counted from 1 and
// columns from 0, as in SQLite's own calls.
class Cursor final : public db::Cursor
{
public:
    Cursor(Connection& connection, const QString& sql)
        : m_connection(connection)
    {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
        // Preparing reads the schema and so can wait for a lock too. If it fails, SQLite leaves
        // m_stmt null, so throwing from this constructor, which skips the destructor, leaks no
        // statement.
        connection.lockWaitOver();
        if (rc != SQLITE_OK)
            connection.fail(rc);
    }
    ~Cursor() override { sqlite3_finalize(m_stmt); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    void bindInt64(int index, std::int64_t value) override { sqlite3_bind_int64(m_stmt, index, value); }
    void bindText(int index, const QString& text) override
    {
        // The buffer goes when this method returns, so SQLITE_TRANSIENT has SQLite make its own
        // copy. A null QString is bound as empty text; NULL takes bindNull().
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const QByteArray& bytes) override
    {
        // An empty blob stays a (zero-length) blob, not a null.
        sqlite3_bind_blob(m_stmt, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) override { sqlite3_bind_null(m_stmt, index); }

    bool step() override
    {
        const int rc = sqlite3_step(m_stmt);
        m_connection.lockWaitOver();
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // The text is copied before the reset, which may change the handle's message. The reset
        // ends the failed execution, so the statement does not stay active while the exception
        // travels up.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_connection.handle()));
        sqlite3_reset(m_stmt);
        throwFailure(rc, m_connection.path(), message);
    }
    void reset() override
    {
        // sqlite3_reset() keeps the bound values. Clearing them makes a parameter left unbound
        // next time NULL instead of the previous row's value.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // Runs the statement to its end and resets it, so every value must be bound again for the next
    // row. The rowid belongs to the connection's latest insert and is read before another can
    // replace it.
    std::int64_t insert() override
    {
        while (step()) { }
        reset();
        return m_connection.lastInsertRowId();
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const override
    {
        // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
        // length must be that of the converted bytes. A NULL gives a null pointer and length 0,
        // hence a null QString.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray blob(int column) const override
    {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both arrive
        // here as an empty array; isNull() tells them apart.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    const char* utf8(int column, int* length) const override
    {
        // The pointer leads into SQLite's own memory and is not a copy. Besides the next step, a
        // reset or reading the same column as another type can end its validity.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        *length = sqlite3_column_bytes(m_stmt, column);
        return data;
    }
    QVariant value(int column) const override
    {
        // The type is asked before the value is read, since a conversion leaves the reported type
        // undefined. Floating-point values take the default branch and come back as text.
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

private:
    Connection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

class Dialect final : public db::Dialect
{
public:
    QString rowid() const override { return QStringLiteral("rowid"); }
    // Overrides a collation declared on the column. Under NOCASE, 'b' would sort before 'C'; by
    // bytes 'C' (0x43) comes before 'b' (0x62).
    QString bytewise(const QString& expression) const override
    {
        return expression + QStringLiteral(" COLLATE BINARY");
    }
    QString ascending(const QString& expression) const override { return bytewise(expression); }
    // IS holds for two NULLs, where = would yield NULL and the row would seem changed. The binary
    // collation makes 'abc' and 'ABC' differ even in a NOCASE column; blobs are compared by bytes
    // whatever the collation.
    QString unchanged(const catalogue::FieldDef& field) const override
    {
        return field.kind == catalogue::FieldKind::Blob ? QStringLiteral("%1 IS ?").arg(field.name)
                                                        : QStringLiteral("%1 IS ? COLLATE BINARY").arg(field.name);
    }
    // length() counts characters for text and bytes for a blob.
    QString contentLength(const QString& column) const override { return QStringLiteral("length(%1)").arg(column); }
    QString readable(const catalogue::FieldDef& field) const override { return field.name; }
    QString insert(const QString& table, const QStringList& columns) const override
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), parameters(columns.size()));
    }
    QString searchRowids(const QString& table, const QString& column, const QStringList& keys) const override
    {
        // The engine's LIKE passes over a blob; a snapshot's search, and the window, take it as its text.
        return QStringLiteral("SELECT rowid FROM %1 WHERE CAST(%2 AS TEXT) LIKE ? ORDER BY %3")
            .arg(table, column, keyOrder(keys));
    }
    QString like(const QString& expression) const override
    {
        return QStringLiteral("CAST(%1 AS TEXT) LIKE ?").arg(expression);
    }
    // NOT INDEXED keeps the count on the table itself, so it does not rest on the entries of an
    // index.
    QString countRows(const QString& table) const override
    {
        return QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(table);
    }
    QString selectInOrder(const QString&, const QString&) const override { return {}; }
};

// Changes the cache and mapping sizes for as long as it lives and puts the old ones back when it
// goes. m_connection must stay declared first: the two saved sizes are read through it during
// initialisation, before the body sets new ones.
class PragmaTuning final : public db::Connection::Tuning
{
public:
    PragmaTuning(Connection& connection, int cacheMiB, qint64 mappedMiB)
        : m_connection(connection)
        , m_cacheSize(pragma("cache_size"))
        , m_mmapSize(pragma("mmap_size"))
    {
        // A negative cache_size is in KiB and mmap_size is in bytes: 64 MiB become -65536 and
        // 67108864. The saved cache size keeps its sign, so it is restored in the unit it was read
        // in.
        m_connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(qint64(cacheMiB) * 1024));
        m_connection.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(mappedMiB << 20));
    }
    ~PragmaTuning() override
    {
        // Run quietly, because an exception leaving a destructor would end the program.
        m_connection.executeQuietly(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheSize).toUtf8().constData());
        m_connection.executeQuietly(QStringLiteral("PRAGMA mmap_size = %1").arg(m_mmapSize).toUtf8().constData());
    }
    PragmaTuning(const PragmaTuning&) = delete;
    PragmaTuning& operator=(const PragmaTuning&) = delete;

private:
    qint64 pragma(const char* name)
    {
        Statement read = m_connection.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return read.step() ? read.int64(0) : 0;
    }

    Connection& m_connection;
    qint64 m_cacheSize;
    qint64 m_mmapSize;
};

} // namespace

namespace {

// The file's header says it keeps a write-ahead log (-wal and -shm files beside it).
bool inWalMode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bytes 18 and 19 of an SQLite header are the write and read format versions, and 2 stands for
    // WAL. A file shorter than 20 bytes counts as not in WAL mode, as does one that cannot be
    // opened.
    const QByteArray head = file.read(20);
    return head.size() == 20 && head[18] == 2 && head[19] == 2;
}

// A file in WAL mode is read through its -shm file, which SQLite must be able to make beside it;
// in a folder that cannot be written that fails. Whether the file may then be read as it stands.
enum class ReadAsItStands { NotNeeded, Yes, LogNotWrittenBack };

// Takes the result code of the first read, success included. NotNeeded covers success as well as
// failures that a missing -shm file does not explain.
ReadAsItStands readAsItStands(const QString& path, int failure)
{
    const int kind = failure & 0xFF;
    if ((kind != SQLITE_READONLY && kind != SQLITE_CANTOPEN) || !inWalMode(path))
        return ReadAsItStands::NotNeeded;
    const QFileInfo file(path);
    // In a writable folder SQLite could have made the -shm file itself, so the failure has another
    // cause and the log must not be bypassed.
    if (QFileInfo(file.absolutePath()).isWritable())
        return ReadAsItStands::NotNeeded;
    const QFileInfo log(path + QStringLiteral("-wal"));
    // A missing or 0-byte -wal holds no changes, so the main file is complete. With bytes in it,
    // reading the file alone could miss committed rows.
    return log.exists() && log.size() > 0 ? ReadAsItStands::LogNotWrittenBack : ReadAsItStands::Yes;
}

} // namespace

// Leaves m_db either open and set up or null. The constructor may call it a second time, so
// whatever belongs to a handle, such as the extended codes and the busy handler, is set here for
// each new one.
void Connection::openHandle(const QString& name, int flags)
{
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it holds the message and
        // still has to be closed, in that order. A null handle means that memory for it ran out.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throwFailure(rc, m_path, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another program may hold the file for a while (an import of its own): wait for it, as long
    // as any command of this program may take, rather than fail.
    sqlite3_busy_handler(
        m_db, [](void* connection, int) { return static_cast<Connection*>(connection)->pauseForLock() ? 1 : 0; }, this);
}

Connection::Connection(const QString& path, Mode mode)
    : m_path(path)
{
    // NOMUTEX drops SQLite's own lock on the handle, so two threads must not use this connection
    // or its statements at the same time.
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    openHandle(path, flags);
    // Set before the first query, because opening does not yet read the file and that query is
    // where a lock is first met.
    setBusyTimeout(db::waitLimit());
    try {
        if (mode == Mode::ReadOnly) {
            // Forces a real read of the file, so that a WAL file whose -shm cannot be made fails
            // here, where the result code can still choose another way of opening it.
            const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            lockWaitOver();
            // Held past the whole wait: said now rather than waited for again.
            if ((rc & 0xFF) == SQLITE_BUSY)
                fail(rc);
            switch (readAsItStands(path, rc)) {
            case ReadAsItStands::NotNeeded:
                break;
            case ReadAsItStands::Yes: {
                // Its log is written back (no -wal, or an empty one): nothing is lost by reading
                // the file alone, which nobody here can change.
                sqlite3_close(m_db);
                // Cleared at once: if building the address throws, the catch block below would
                // otherwise close the same handle twice.
                m_db = nullptr;
                // Encoding keeps characters of the file name from being taken for URI syntax:
                // "a#1.db" becomes "a%231.db". immutable=1 makes SQLite skip locking and change
                // detection, and is heeded only because SQLITE_OPEN_URI is added.
                const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                                    + QStringLiteral("?immutable=1");
                openHandle(uri, flags | SQLITE_OPEN_URI);
                break;
            }
            case ReadAsItStands::LogNotWrittenBack:
                throw Error(
                    QStringLiteral("目录文件 %1 使用预写日志（WAL），还有修改留在 %2 中，没有写回目录文件；"
                                   "它所在的文件夹 %3 不可写，这样的目录文件只能在可写的文件夹中读取。"
                                   "请把它和 %2 一起复制到可写的文件夹中再打开，或由能写入该文件夹的用户打开一次。")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                            QDir::toNativeSeparators(QFileInfo(path + QStringLiteral("-wal")).absoluteFilePath()),
                            QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
            }
        }
        // Reads by rowid jump around the file; a moderate cache keeps the pages near the top of
        // the trees, and the file is read rather than mapped so that memory stays with what is held.
        execute("PRAGMA mmap_size = 0");
        // Negative means KiB, so this is 4 MiB whatever the page size; tuneFor() can change it for
        // a time.
        execute("PRAGMA cache_size = -4096");
    } catch (...) {
        // A file that fails here (not a database after all) is closed: no destructor will.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    // Unlike sqlite3_close(), this accepts statements that are still alive and frees the handle
    // with the last of them. A Cursor left over may therefore still be destroyed, but its step()
    // would reach a Connection that is gone.
    sqlite3_close_v2(m_db);
}

Statement Connection::prepare(const QString& sql)
{
    return Statement(std::make_unique<Cursor>(*this, sql));
}

void Connection::execute(const QString& sql)
{
    // SQLite allocates this message, so it is copied and then released with sqlite3_free(), which
    // accepts null. Without one, the handle's own message is used.
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    lockWaitOver();
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throwFailure(rc, m_path, text);
    }
}

// Reports failure by its result alone, which lets destructors and rollBack() call it.
bool Connection::executeQuietly(const char* sql) noexcept
{
    const bool done = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    lockWaitOver();
    return done;
}

// Called by SQLite's busy handler and by commit(). The Wait is made at the first pause, so a call
// that meets no lock makes none, and later pauses go on with it instead of starting a new limit.
// Returning false makes SQLite give up with SQLITE_BUSY; an exception while making the Wait ends
// the same way, as it must not pass through SQLite's C code.
bool Connection::pauseForLock() noexcept
{
    try {
        if (!m_wait)
            m_wait = std::make_unique<db::Wait>(m_busyTimeout, [this] { return where(); });
    } catch (...) {
        return false;
    }
    return m_wait->pause();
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
    // Read when the next Wait is made; SQLite itself is told nothing, since the handler installed
    // in openHandle() asks for the pauses.
    m_busyTimeout = milliseconds;
}

bool Connection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

bool Connection::inTransaction() const
{
    // Autocommit is off between BEGIN and the end of the transaction. It comes back on also when
    // SQLite rolls back by itself after an error, so this reports the engine's real state.
    return sqlite3_get_autocommit(m_db) == 0;
}

QString Connection::where() const
{
    return fileWhere(m_path);
}

// The new connection has a handle, cache and transactions of its own. Its busy timeout starts at
// db::waitLimit(), not at a value set on this one.
std::unique_ptr<db::Connection> Connection::openAnother(Mode mode) const
{
    return std::make_unique<Connection>(m_path, mode);
}

const db::Dialect& Connection::sql() const
{
    // Holds no state, so one object serves every connection; it is made on the first call.
    static const Dialect dialect;
    return dialect;
}

QString Connection::lastMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// To be called before anything else uses the handle, because the text is that of the latest engine
// call.
void Connection::fail(int resultCode) const
{
    throwFailure(resultCode, m_path, lastMessage());
}

// A plain BEGIN takes no lock yet; a read transaction gets its view of the file with its first
// read.
void Connection::begin(TransactionKind kind, const QString&)
{
    // A write transaction takes the file's write lock at once, so that no other writer comes
    // between its reads and its writes.
    execute(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

void Connection::commit()
{
    int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // SQLite keeps the transaction after a busy COMMIT, and may give up without its busy handler
    // where waiting could deadlock: the COMMIT is tried again within the same one wait.
    while ((rc & 0xFF) == SQLITE_BUSY && pauseForLock())
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    lockWaitOver();
    if (rc == SQLITE_OK)
        return;
    // The message is saved before the rollback, which would replace it. After the rollback no
    // half-done transaction is left open for the next begin() to run into.
    const QString text = lastMessage();
    rollBack();
    throwFailure(rc, m_path, text);
}

void Connection::rollBack() noexcept
{
    // Some errors, a full disk among them, can make SQLite roll back on its own; a ROLLBACK with
    // no transaction open would then be an error.
    if (inTransaction())
        executeQuietly("ROLLBACK");
}

// This connection's own commits leave the number unchanged, and numbers from two connections
// cannot be compared: keep one and compare it with a later call here.
std::int64_t Connection::dataVersion()
{
    Statement version = prepare(QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.int64(0) : 0;
}

// A sound file yields the single row "ok" and so an empty list. Problems found before the check
// breaks off on damage are kept, with the engine's text added last.
QStringList Connection::integrityProblems()
{
    QStringList problems;
    try {
        Statement check = prepare(QStringLiteral("PRAGMA integrity_check"));
        while (check.step()) {
            const QString line = check.text(0);
            if (line != QLatin1String("ok"))
                problems << line;
        }
    } catch (const Failure& failure) {
        // Damage the check cannot even walk past is a finding of its own.
        if (failure.kind() != FailureKind::Corrupt)
            throw;
        problems << failure.engineText();
    }
    return problems;
}

// The result refers to this connection and must go before it. Overlapping tunings have to end in
// reverse order, or an outer one's sizes are put back too early.
std::unique_ptr<db::Connection::Tuning> Connection::tuneFor(int cacheMiB, qint64 mappedMiB)
{
    return std::make_unique<PragmaTuning>(*this, cacheMiB, mappedMiB);
}

void Connection::deleteRows(const QString& table, const std::vector<std::int64_t>& rowids, bool wholeTable)
{
    if (wholeTable) {
        // One statement without a condition lets the engine free the table's pages at once.
        execute(QStringLiteral("DELETE FROM %1").arg(table));
        return;
    }
    // The statement is prepared once and run per rowid. No transaction is opened here: without one
    // around the call, each row commits by itself, and a failure midway leaves the earlier rows
    // deleted.
    Statement remove = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table));
    for (const std::int64_t rowid : rowids) {
        remove.bindInt64(1, rowid);
        remove.run();
    }
}

// Returns the first problem found, or an empty string when the table fits. Existence comes first,
// since table_info gives no rows for an unknown name instead of failing.
QString Connection::tableProblem(const catalogue::TableDef& table)
{
    // SQLite takes table names without regard to case, so the lookup does too.
    Statement kind = prepare(QStringLiteral("SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE"));
    kind.bindText(1, table.name);
    if (!kind.step())
        return QStringLiteral("缺少表 %1").arg(table.name);
    if (kind.text(0) != QLatin1String("table"))
        return QStringLiteral("%1 不是表，而是 %2").arg(table.name, kind.text(0));
    kind.reset();

    Statement info = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table.name));
    QStringList found;
    // Column 1 of table_info is the column's name; it is put in upper case for the comparison in
    // columnsProblem().
    while (info.step())
        found << info.text(1).toUpper();
    if (QString problem = catalogue::columnsProblem(table, found); !problem.isEmpty())
        return problem;
    // Rows are found again by their rowid, which a WITHOUT ROWID table does not have.
    try {
        // Preparing is enough, as SQLite resolves the name rowid then; the statement is dropped
        // without a step.
        prepare(QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(table.name));
    } catch (const Error&) {
        return QStringLiteral("表 %1 没有行号（WITHOUT ROWID）").arg(table.name);
    }
    return {};
}

void Connection::createTable(const catalogue::TableDef& table)
{
    execute(catalogue::createTableSql(table));
}

void Connection::createIndex(const catalogue::TableDef& table)
{
    execute(catalogue::createIndexSql(table));
}

bool Connection::isEmpty()
{
    // Counts schema entries, not rows: a newly created file is empty, while one table without rows
    // already makes this false.
    Statement count = prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    return count.step() && count.int64(0) == 0;
}

} // namespace korvane::sqlite
