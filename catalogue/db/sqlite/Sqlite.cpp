#include "catalogue/db/sqlite/Sqlite.h"

#include "catalogue/db/Schema.h"
#include "catalogue/db/sqlite/SqliteDialect.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "catalogue/db/sqlite/SqliteLockHolders.h"
#include "catalogue/db/sqlite/SqliteSharedMapping.h"
#include "core/FileName.h"
#include "core/HeldFiles.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::sqlite {

namespace {

using db::Failure;
using db::FailureKind;
using db::Statement;

// How long a try for the whole file keeps new readers out, and how long the wait then goes on
// with no lock before the next try.
constexpr qint64 shutOutMs = 20;
constexpr qint64 betweenTriesMs = 300;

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

QString fileWhere(const QString& path)
{
    return QCoreApplication::translate("korvane::sqlite", "目录文件 %1").arg(shownFileName(fileOf(path)));
}

int openFlags(db::Connection::Mode mode)
{
    int flags = mode == db::Connection::Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == db::Connection::Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    return flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
}

// A file: URI opened as SQLite reads it, its mode= narrowed to what the program opens it for (rwc
// on a file that is there already, rw where the program reads only).
QString openedName(const QString& path, db::Connection::Mode mode)
{
    switch (mode) {
    case db::Connection::Mode::ReadOnly:
        return withModeAtMost(path, QStringLiteral("ro"));
    case db::Connection::Mode::OpenExisting:
        return withModeAtMost(path, QStringLiteral("rw"));
    case db::Connection::Mode::Create:
        break;
    }
    return path;
}

// The errno of the engine's last failed call on the files: the engine keeps the one its failure
// left only while no later call changed errno, and the catalogue file keeps its own.
int lastSystemError(sqlite3* db)
{
    int error = db ? sqlite3_system_errno(db) : 0;
    if (error == 0 && db)
        sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
    return error;
}

// systemError: lastSystemError at the failure.
[[noreturn]] void throwFailure(int rc, const QString& path, const QString& engineText, int systemError)
{
    const FailureKind kind = failureKind(rc);
    // Past the file-size limit (ulimit -f) the engine says only "disk I/O error".
    if (systemError == EFBIG && (kind == FailureKind::InputOutput || kind == FailureKind::Full)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        throw Failure(kind,
            QCoreApplication::translate(
                "korvane::sqlite", "%1 已达到允许的最大文件大小（ulimit -f），无法再写入（%2）。")
                .arg(fileWhere(path), reason),
            reason);
    }
    throw Failure(kind, db::failureMessage(kind, fileWhere(path), engineText), engineText);
}

struct Finalize
{
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

// A text SQLite made for the caller, such as sqlite3_exec's message.
struct Free
{
    void operator()(char* text) const noexcept { sqlite3_free(text); }
};

class Cursor final : public db::Cursor
{
public:
    Cursor(Connection& connection, const QString& sql)
        : m_connection(connection)
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &prepared, nullptr);
        m_stmt.reset(prepared);
        connection.lockWaitOver();
        if (rc != SQLITE_OK)
            connection.fail(rc);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    void bindInt64(int index, std::int64_t value) override { sqlite3_bind_int64(m_stmt.get(), index, value); }
    void bindText(int index, const QString& text) override
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt.get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindUtf8(int index, QByteArrayView utf8) override
    {
        // The caller keeps the bytes until the reset, which clears the bindings.
        sqlite3_bind_text(m_stmt.get(), index, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()), SQLITE_STATIC);
    }
    void bindBlob(int index, const QByteArray& bytes) override
    {
        // An empty blob stays a (zero-length) blob, not a null.
        sqlite3_bind_blob(
            m_stmt.get(), index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) override { sqlite3_bind_null(m_stmt.get(), index); }

    bool step() override
    {
        const int rc = sqlite3_step(m_stmt.get());
        m_connection.lockWaitOver();
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_connection.handle()));
        const int systemError = lastSystemError(m_connection.handle());
        sqlite3_reset(m_stmt.get());
        throwFailure(rc, m_connection.shownPath(), message, systemError);
    }
    void reset() override
    {
        sqlite3_reset(m_stmt.get());
        sqlite3_clear_bindings(m_stmt.get());
    }
    std::optional<std::int64_t> insert() override
    {
        while (step()) { }
        reset();
        // A trigger's RAISE(IGNORE) drops the row without an error; the last rowid is then another's.
        if (m_connection.changes() == 0)
            return std::nullopt;
        return m_connection.lastInsertRowId();
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt.get()); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }
    std::int64_t int64(int column) const override { return sqlite3_column_int64(m_stmt.get(), column); }
    QString text(int column) const override
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt.get(), column));
    }
    QByteArray blob(int column) const override
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt.get(), column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt.get(), column));
    }
    const char* utf8(int column, int* length) const override
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
        *length = sqlite3_column_bytes(m_stmt.get(), column);
        return data;
    }
    bool holdsBytes(int column) const override { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_BLOB; }
    bool holdsText(int column) const override { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_TEXT; }
    QVariant value(int column) const override
    {
        switch (sqlite3_column_type(m_stmt.get(), column)) {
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
    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
};

class PragmaTuning final : public db::Connection::Tuning
{
public:
    PragmaTuning(Connection& connection, int cacheMiB, qint64 mappedMiB)
        : m_connection(connection)
        , m_cacheSize(pragma("cache_size"))
        , m_mmapSize(pragma("mmap_size"))
    {
        m_connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(qint64(cacheMiB) * 1024));
        m_connection.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(mappedMiB << 20));
    }
    ~PragmaTuning() override
    {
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

// The file's header says it keeps a write-ahead log (-wal and -shm files beside it).
bool inWalMode(const QString& file)
{
    const int descriptor = ::open(fileNameBytes(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    char head[20];
    const ssize_t got = ::read(descriptor, head, sizeof head);
    closeKeepingLocks(descriptor);
    return got == ssize_t(sizeof head) && head[18] == 2 && head[19] == 2;
}

// A file in WAL mode is read through its -shm file, which SQLite must be able to make beside it;
// in a folder that cannot be written that fails. Whether the file may then be read as it stands.
enum class ReadAsItStands { NotNeeded, Yes, LogNotWrittenBack };

ReadAsItStands readAsItStands(const QString& file, int failure)
{
    const int kind = failure & 0xFF;
    if ((kind != SQLITE_READONLY && kind != SQLITE_CANTOPEN) || !inWalMode(file))
        return ReadAsItStands::NotNeeded;
    if (::access(fileNameBytes(folderOf(file)).constData(), W_OK) == 0)
        return ReadAsItStands::NotNeeded;
    struct stat log
    { };
    const bool logged = ::stat(fileNameBytes(file + QStringLiteral("-wal")).constData(), &log) == 0 && log.st_size > 0;
    return logged ? ReadAsItStands::LogNotWrittenBack : ReadAsItStands::Yes;
}

// The file as a URI that opens it immutable, its name's bytes percent-encoded as SQLite decodes them.
QString immutableUri(const QString& file)
{
    return QStringLiteral("file:%1?immutable=1")
        .arg(QString::fromLatin1(fileNameBytes(absoluteFileName(file)).toPercentEncoding("/")));
}

// SQLite's rules for a column's affinity from the type it was declared with.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (type.contains(QLatin1String("BLOB")) || type.isEmpty())
        return Affinity::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// A column of numeric affinity stores a text that reads as a number as that number ('007' as 7,
// '1E2' as 100): text and pictures need one that keeps what it is given. A date and time in the
// program's form never reads as a number, and the program's own DATETIME is numeric.
bool keepsValues(const db::FieldDef& field, const QString& declared)
{
    if (field.kind == db::FieldKind::DateTime)
        return true;
    const Affinity affinity = affinityOf(declared);
    return affinity == Affinity::Text || affinity == Affinity::Blob;
}

} // namespace

void Connection::Close::operator()(sqlite3* handle) const noexcept
{
    sqlite3_close_v2(handle);
}

void Connection::openHandle(const QString& name, int flags)
{
    // Without the engine's count of its memory, whose one mutex every allocation of every
    // connection takes: the export's readers allocate at once on several threads. Only possible
    // before the engine's first use; later it stays as it was.
    static const bool counted [[maybe_unused]] = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK;
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(fileNameBytes(name).constData(), &opened, flags, sharedMappingLayer());
    // A failed open leaves a handle too (for its message), unless memory ran out.
    m_db.reset(opened);
    if (rc != SQLITE_OK)
        throwFailure(
            rc, m_shownPath, m_db ? lastMessage() : QStringLiteral("out of memory"), lastSystemError(m_db.get()));
    sqlite3_extended_result_codes(m_db.get(), 1);
    // Another program may hold the file for a while (an import of its own): wait for it, as long
    // as any command of this program may take, rather than fail.
    sqlite3_busy_handler(
        m_db.get(), [](void* connection, int) { return static_cast<Connection*>(connection)->pauseForLock() ? 1 : 0; },
        this);
}

Connection::Connection(const QString& path, Mode mode, const QString& shownAs)
    : m_path(path)
    , m_shownPath(shownAs.isEmpty() ? path : shownAs)
{
    const int flags = openFlags(mode);
    // The name's own bytes (openHandle): one that is not UTF-8 names that very file.
    openHandle(openedName(path, mode), flags);
    setBusyTimeout(db::waitLimit());
    if (mode == Mode::ReadOnly) {
        const int rc = sqlite3_exec(m_db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        lockWaitOver();
        // Held past the whole wait: said now rather than waited for again.
        if ((rc & 0xFF) == SQLITE_BUSY)
            fail(rc);
        switch (readAsItStands(fileOf(path), rc)) {
        case ReadAsItStands::NotNeeded:
            break;
        case ReadAsItStands::Yes: {
            // Its log is written back (no -wal, or an empty one): nothing is lost by reading
            // the file alone, which nobody here can change.
            m_db.reset();
            openHandle(immutableUri(fileOf(path)), flags);
            break;
        }
        case ReadAsItStands::LogNotWrittenBack:
            throw Error(QCoreApplication::translate("korvane::sqlite",
                "目录文件 %1 使用预写日志（WAL），还有修改留在 %2 中，没有写回目录文件；"
                "它所在的文件夹 %3 不可写，这样的目录文件只能在可写的文件夹中读取。"
                "请把它和 %2 一起复制到可写的文件夹中再打开，或由能写入该文件夹的用户打开一次。")
                            .arg(shownFileName(fileOf(path)), shownFileName(fileOf(path) + QStringLiteral("-wal")),
                                shownFileName(folderOf(fileOf(path)))));
        }
    }
    // Reads by rowid jump around the file; a moderate cache keeps the pages near the top of
    // the trees, and the file is read rather than mapped so that memory stays with what is held.
    execute("PRAGMA mmap_size = 0");
    execute("PRAGMA cache_size = -4096");
}

Connection::~Connection() = default;

db::Statement Connection::prepare(const QString& sql)
{
    return db::Statement(std::make_unique<Cursor>(*this, sql));
}

void Connection::execute(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    const std::unique_ptr<char, Free> owned(message);
    lockWaitOver();
    if (rc != SQLITE_OK)
        throwFailure(
            rc, m_shownPath, owned ? QString::fromUtf8(owned.get()) : lastMessage(), lastSystemError(m_db.get()));
}

bool Connection::executeQuietly(const char* sql) noexcept
{
    const bool done = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    lockWaitOver();
    return done;
}

bool Connection::pauseForLock() noexcept
{
    if (m_tryingAlone.isValid()) {
        // New readers are kept out meanwhile: a moment only, and nothing else runs in it.
        if (m_tryingAlone.hasExpired(shutOutMs))
            return false;
        QThread::msleep(1);
        return true;
    }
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
    return sqlite3_last_insert_rowid(m_db.get());
}

int Connection::changes() const
{
    return sqlite3_changes(m_db.get());
}

void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
}

bool Connection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db.get(), "main") == 1;
}

bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db.get()) == 0;
}

QString Connection::where() const
{
    return fileWhere(m_shownPath);
}

std::unique_ptr<db::Connection> Connection::openAnother(Mode mode) const
{
    return std::make_unique<Connection>(m_path, mode);
}

const db::Dialect& Connection::sql() const
{
    return dialect();
}

QString Connection::lastMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db.get()));
}

void Connection::fail(int resultCode) const
{
    throwFailure(resultCode, m_shownPath, lastMessage(), lastSystemError(m_db.get()));
}

void Connection::begin(TransactionKind kind, const QString&)
{
    switch (kind) {
    case TransactionKind::Read:
        execute("BEGIN");
        return;
    case TransactionKind::Write:
        // The file's write lock at once, so that no other writer comes between the
        // transaction's reads and its writes.
        execute("BEGIN IMMEDIATE");
        return;
    case TransactionKind::WriteAlone:
        beginAlone();
        return;
    }
}

// The whole file, so that the commit has no reader to wait for. Taking it keeps new readers out
// (SQLite's pending lock) until the readers there finish, and a busy commit would keep them out
// for the whole of its wait. Here it is tried only once no other process is seen holding the
// file, and held for a moment at most: when a reader came just then (or one of this process
// holds the file), every lock is let go and the wait goes on without any, other programs
// reading as they like. A file in WAL mode keeps no reader out and has none to wait for.
void Connection::beginAlone()
{
    // Asked of the connection: opening the file here and closing it would drop the locks the
    // process holds on it.
    Statement mode = prepare(QStringLiteral("PRAGMA journal_mode"));
    const bool wal = mode.step() && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.reset();
    if (wal) {
        execute("BEGIN EXCLUSIVE");
        return;
    }
    const auto over = qScopeGuard([this] {
        m_tryingAlone.invalidate();
        m_wait.reset();
    });
    m_wait = std::make_unique<db::Wait>(m_busyTimeout, [this] { return where(); });
    QString busy = QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY));
    for (;;) {
        if (lockedByAnotherProcess(fileOf(m_path))) {
            if (!m_wait->pause())
                throwFailure(SQLITE_BUSY, m_shownPath, busy, 0);
            continue;
        }
        m_tryingAlone.start();
        const int rc = sqlite3_exec(m_db.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        m_tryingAlone.invalidate();
        if (rc == SQLITE_OK)
            return;
        // A BEGIN that failed took no lock with it.
        if ((rc & 0xFF) != SQLITE_BUSY)
            fail(rc);
        busy = lastMessage();
        QElapsedTimer apart;
        apart.start();
        while (!apart.hasExpired(betweenTriesMs))
            if (!m_wait->pause())
                throwFailure(rc, m_shownPath, busy, 0);
    }
}

void Connection::commit()
{
    int rc = sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
    // SQLite keeps the transaction after a busy COMMIT, and may give up without its busy handler
    // where waiting could deadlock: the COMMIT is tried again within the same one wait.
    while ((rc & 0xFF) == SQLITE_BUSY && pauseForLock())
        rc = sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
    lockWaitOver();
    if (rc == SQLITE_OK)
        return;
    const QString text = lastMessage();
    const int systemError = lastSystemError(m_db.get());
    rollBack();
    throwFailure(rc, m_shownPath, text, systemError);
}

void Connection::rollBack() noexcept
{
    if (inTransaction())
        executeQuietly("ROLLBACK");
}

std::int64_t Connection::dataVersion()
{
    Statement version = prepare(QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.int64(0) : 0;
}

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

std::unique_ptr<db::Connection::Tuning> Connection::tuneFor(int cacheMiB, qint64 mappedMiB)
{
    return std::make_unique<PragmaTuning>(*this, cacheMiB, mappedMiB);
}

void Connection::deleteAll(const QString& table)
{
    // One statement without a condition lets the engine free the table's pages at once. Debian's
    // engine clears what a delete frees by default (secure_delete), which here would write the
    // whole file once more and journal it first; the catalogue's rows are no secret, so only what
    // costs no extra writing is cleared. Other deletes keep the setting.
    {
        Statement setting = prepare(QStringLiteral("PRAGMA secure_delete"));
        const QByteArray was = setting.step() ? QByteArray::number(setting.int64(0)) : QByteArrayLiteral("1");
        setting.reset();
        execute("PRAGMA secure_delete = FAST");
        const auto restore = qScopeGuard([&] { executeQuietly(("PRAGMA secure_delete = " + was).constData()); });
        execute(QStringLiteral("DELETE FROM %1").arg(table));
    }
    db::requireDeleted(*this, table);
}

void Connection::deleteRows(const QString& table, const std::vector<std::int64_t>& rowids)
{
    Statement remove = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table));
    for (const std::int64_t rowid : rowids) {
        remove.bindInt64(1, rowid);
        remove.run();
    }
    db::requireDeleted(*this, table, rowids);
}

QString Connection::tableProblem(const db::TableDef& table)
{
    Statement kind = prepare(QStringLiteral("SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE"));
    kind.bindText(1, table.name);
    if (!kind.step())
        return QCoreApplication::translate("korvane::sqlite", "缺少表 %1").arg(table.name);
    if (kind.text(0) != QLatin1String("table"))
        return QCoreApplication::translate("korvane::sqlite", "%1 不是表，而是 %2").arg(table.name, kind.text(0));
    kind.reset();

    Statement info = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table.name));
    QStringList found;
    QStringList declared;
    while (info.step()) {
        found << info.text(1).toUpper();
        declared << info.text(2);
    }
    if (QString problem = db::columnsProblem(table, found); !problem.isEmpty())
        return problem;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const db::FieldDef& field = table.fields[i];
        const QString& type = declared[qsizetype(i)];
        if (!keepsValues(field, type))
            return QCoreApplication::translate(
                "korvane::sqlite", "表 %1 的列 %2 是 %3，会把像数字的文本存成数字（如“007”存成 7），而本程序的是 %4")
                .arg(table.name, field.name, type, db::declaredType(field));
    }
    // Rows are found again by their rowid, which a WITHOUT ROWID table does not have.
    try {
        prepare(QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(table.name));
    } catch (const Error&) {
        return QCoreApplication::translate("korvane::sqlite", "表 %1 没有行号（WITHOUT ROWID）").arg(table.name);
    }
    return {};
}

void Connection::createTable(const db::TableDef& table)
{
    execute(db::createTableSql(table));
}

void Connection::createIndex(const db::TableDef& table)
{
    execute(db::createIndexSql(table));
}

std::optional<std::uint32_t> Connection::fileChangeCounter()
{
    sqlite3_file* file = nullptr;
    unsigned char bytes[4] {};
    if (sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods || file->pMethods->xRead(file, bytes, int(sizeof bytes), 24) != SQLITE_OK)
        return std::nullopt;
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8
           | std::uint32_t(bytes[3]);
}

bool Connection::removeFileIfUnchanged(std::uint32_t changeCounter) noexcept
{
    if (inTransaction())
        rollBack();
    const int limit = m_busyTimeout;
    m_busyTimeout = 0;
    const bool held = executeQuietly("BEGIN EXCLUSIVE");
    m_busyTimeout = limit;
    if (!held)
        return false;
    int moved = 1;
    sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    bool removed = false;
    try {
        removed = moved == 0 && fileChangeCounter() == changeCounter
                  && ::unlink(fileNameBytes(fileOf(m_path)).constData()) == 0;
    } catch (...) { }
    rollBack();
    return removed;
}

bool Connection::isEmpty()
{
    Statement count = prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    return count.step() && count.int64(0) == 0;
}

} // namespace korvane::sqlite
