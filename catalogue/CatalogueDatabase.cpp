#include "catalogue/CatalogueDatabase.h"

#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/postgres/ServerAddress.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/HeldFiles.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::catalogue {

namespace {

class NotACatalogue : public Error
{
public:
    using Error::Error;
};

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw NotACatalogue(
        QCoreApplication::translate("korvane::catalogue", "文件 %1 不是 Korvane 目录文件：%2。文件未做任何改动。")
            .arg(shownFileName(path), reason));
}

// The checks go by the name's own bytes, as the engine opens it: Qt's file classes would look
// at another file when the name is not UTF-8. A name that cannot be looked up (a loop of links,
// a folder that may not be searched) is not said to be missing, nor made.
bool exists(const QString& path)
{
    struct stat status
    { };
    if (::stat(fileNameBytes(path).constData(), &status) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw Error(QCoreApplication::translate("korvane::catalogue", "无法读取目录文件 %1：%2")
                    .arg(shownFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
}

bool accessible(const QString& path, int mode)
{
    return ::access(fileNameBytes(path).constData(), mode) == 0;
}

void checkHeader(const QString& path)
{
    const int file = ::open(fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        throw Error(QCoreApplication::translate("korvane::catalogue", "无法读取目录文件 %1：%2")
                        .arg(shownFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray head(100, '\0');
    ssize_t got = 0;
    do {
        got = ::read(file, head.data(), std::size_t(head.size()));
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    closeKeepingLocks(file);
    if (got < 0)
        throw Error(QCoreApplication::translate("korvane::catalogue", "无法读取目录文件 %1：%2")
                        .arg(shownFileName(path), QString::fromLocal8Bit(std::strerror(error))));
    head.truncate(got);
    if (head.isEmpty())
        refuse(path, QCoreApplication::translate("korvane::catalogue", "文件是空的"));
    if (head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        refuse(path,
            QCoreApplication::translate("korvane::catalogue", "它是 Microsoft Access (Jet) 数据库，本程序不能读取"));
    if (!head.startsWith(QByteArray("SQLite format 3", 16)))
        refuse(path, QCoreApplication::translate("korvane::catalogue", "它不是 SQLite 数据库"));
    if (head.size() < 100)
        refuse(path, QCoreApplication::translate("korvane::catalogue", "文件已损坏（文件头不完整）"));
}

// The journal goes beside the file, so a folder that cannot be written makes the file read-only too.
bool writable(const QString& path)
{
    return accessible(path, W_OK) && accessible(folderOf(path), W_OK);
}

void checkTables(db::Connection& connection, const QString& path)
{
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        const QString problem = connection.tableProblem(*table);
        if (!problem.isEmpty())
            refuse(path, problem);
    }
}

// In a write transaction after holdSchema(), on a catalogue that holds no tables.
void makeTables(db::Connection& connection)
{
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        connection.createTable(*table);
        connection.createIndex(*table);
    }
    connection.createChangeCounter();
}

// The tables of a new catalogue, made once: another program making them at the same time waits,
// looks again, and finds them made. Whether this call made them.
bool createTables(db::Connection& connection)
{
    db::Transaction transaction(connection);
    connection.holdSchema();
    const bool made = connection.isEmpty();
    if (made)
        makeTables(connection);
    transaction.commit();
    return made;
}

// The tables createTables() made, after the command they were made for failed: they go, unless
// another program may use them or something was written to them.
void dropMadeTables(db::Connection& connection) noexcept
{
    try {
        if (connection.inTransaction())
            connection.rollBack();
        db::Transaction transaction(connection);
        connection.holdSchema();
        if (connection.dropUnusedTables({&db::componentTable(), &db::packageTable()}))
            transaction.commit();
    } catch (...) {
        // They stay, as tables made for any catalogue do.
    }
}

// A catalogue made before the change counter gets it where the program writes anyway. A user who
// may write rows but not make triggers (not the tables' owner) opens it without: its snapshots
// then never stand for the table, and every path reads the table itself, as before.
void addChangeCounter(db::Connection& connection)
{
    try {
        db::Transaction transaction(connection);
        connection.holdSchema();
        connection.createChangeCounter();
        transaction.commit();
    } catch (const db::Failure& failure) {
        if (failure.kind() != db::FailureKind::ReadOnly)
            throw;
    }
}

void checkServerTables(db::Connection& connection)
{
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        const QString problem = connection.tableProblem(*table);
        if (!problem.isEmpty())
            throw NotACatalogue(
                QCoreApplication::translate("korvane::catalogue", "%1 不是 Korvane 目录：%2。数据库未做任何改动。")
                    .arg(connection.where(), problem));
    }
}

// What a database made elsewhere may lack; it changes no data, and is added where the program
// writes anyway.
void completeServerTables(db::Connection& connection)
{
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()})
        connection.createIndex(*table);
    addChangeCounter(connection);
}

} // namespace

// A file of this program's own beside the catalogue, not yet a catalogue anyone opens: created
// here (permissions as SQLite gives a new file), removed when it goes unless it was put in place.
class FileInTheMaking
{
public:
    explicit FileInTheMaking(const QString& path)
    {
        const QString whole = absoluteFileName(path);
        const QString folder = folderOf(whole);
        const QString name = whole.sliced(whole.lastIndexOf(QLatin1Char('/')) + 1);
        for (int attempt = 0;; ++attempt) {
            m_path = QStringLiteral("%1/.%2-%3")
                         .arg(folder == QLatin1String("/") ? QString() : folder, name)
                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            const int descriptor
                = ::open(fileNameBytes(m_path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (descriptor >= 0) {
                ::close(descriptor);
                return;
            }
            if (errno != EEXIST || attempt >= 100)
                throw Error(QCoreApplication::translate("korvane::catalogue", "无法创建目录文件 %1：%2")
                                .arg(shownFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    ~FileInTheMaking()
    {
        if (m_placed)
            return;
        ::unlink(fileNameBytes(m_path).constData());
        ::unlink(fileNameBytes(m_path + QStringLiteral("-journal")).constData());
    }
    FileInTheMaking(const FileInTheMaking&) = delete;
    FileInTheMaking& operator=(const FileInTheMaking&) = delete;

    const QString& path() const { return m_path; }
    // Puts the file at path unless that name is taken; false when another program's file is there.
    bool place(const QString& path)
    {
        const QByteArray from = fileNameBytes(m_path);
        const QByteArray to = fileNameBytes(path);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            m_placed = true;
            return true;
        }
        // A file system that cannot rename without replacing may still link.
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            if (::link(from.constData(), to.constData()) == 0)
                return true;
        }
        if (errno == EEXIST)
            return false;
        throw Error(QCoreApplication::translate("korvane::catalogue", "无法创建目录文件 %1：%2")
                        .arg(shownFileName(path), QString::fromLocal8Bit(std::strerror(errno))));
    }

private:
    QString m_path;
    bool m_placed = false;
};

namespace {

// A missing catalogue file, made whole with its tables under a name of its own beside its place,
// not yet put there. A failure removes only the file made here.
struct MadeFile
{
    std::unique_ptr<FileInTheMaking> file;
    std::unique_ptr<db::Connection> connection;
    std::optional<std::uint32_t> changeCounter; // the file's, once made
};

MadeFile makeFile(const QString& path)
{
    const QString folder = folderOf(path);
    struct stat status
    { };
    if (::stat(fileNameBytes(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw Error(
            QCoreApplication::translate("korvane::catalogue", "目录文件 %1 不存在，也无法创建：文件夹 %2 不存在。")
                .arg(shownFileName(path), shownFileName(folder)));
    if (!accessible(folder, W_OK))
        throw Error(
            QCoreApplication::translate("korvane::catalogue", "目录文件 %1 不存在，也无法创建：文件夹 %2 不可写。")
                .arg(shownFileName(path), shownFileName(folder)));
    MadeFile made {std::make_unique<FileInTheMaking>(path), nullptr, std::nullopt};
    try {
        // Named in messages as the catalogue it is to be.
        auto connection
            = std::make_unique<sqlite::Connection>(made.file->path(), db::Connection::Mode::OpenExisting, path);
        createTables(*connection);
        made.changeCounter = connection->fileChangeCounter();
        made.connection = std::move(connection);
    } catch (const db::Failure& failure) {
        // Said of the catalogue the user named, not of the file it was being made in.
        throw db::Failure(failure.kind(),
            QCoreApplication::translate("korvane::catalogue", "无法创建目录文件 %1（%2）。")
                .arg(shownFileName(path), failure.engineText()),
            failure.engineText());
    }
    return made;
}

// A missing catalogue file, made whole and then put in place only while that name is still free:
// no program ever opens a half-made catalogue, and a program that finds the name taken meanwhile
// opens the other's. The change counter of the file it put in place; none for the other's.
std::optional<std::uint32_t> create(const QString& path)
{
    MadeFile made = makeFile(path);
    made.connection.reset();
    if (!made.file->place(path))
        return std::nullopt;
    return made.changeCounter;
}

} // namespace

QString readOnlyNotice(const QString& path)
{
    if (db::isServer(path))
        return QCoreApplication::translate("korvane::catalogue", "%1 不允许本用户修改，只能查询，不能修改。")
            .arg(postgres::describe(path));
    // The name's own mode=ro or immutable=1, whatever the file's permissions, as korvane-cli says it.
    if (sqlite::locationOf(path).readOnly())
        return QCoreApplication::translate(
            "korvane::catalogue", "目录文件 %1 按地址 %2 以只读方式打开，只能查询，不能修改。")
            .arg(shownFileName(sqlite::fileOf(path)), readableNames(path));
    return QCoreApplication::translate(
        "korvane::catalogue", "目录文件 %1 是只读的（或所在文件夹不可写），只能查询，不能修改。")
        .arg(shownFileName(sqlite::fileOf(path)));
}

CatalogueDatabase::CatalogueDatabase(QString path, std::unique_ptr<db::Connection> connection, bool readOnly)
    : m_path(std::move(path))
    , m_connection(std::move(connection))
    , m_readOnly(readOnly)
{ }

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::openOnServer(
    const QString& uri, Purpose purpose, bool tablesLater)
{
    auto connection = db::open(uri, db::Connection::Mode::OpenExisting);
    const QString where = connection->where();
    bool tablesMissing = false;
    bool tablesMade = false;
    if (connection->isEmpty()) {
        if (purpose == Purpose::Read)
            throw Error(QCoreApplication::translate("korvane::catalogue", "%1 中还没有目录的表。").arg(where));
        // Any failure rolls back what this program made, and nothing else.
        if (tablesLater)
            tablesMissing = true;
        else
            tablesMade = createTables(*connection);
    }
    if (!tablesMissing)
        checkServerTables(*connection);
    const bool readOnly = connection->isReadOnly();
    if (readOnly && purpose == Purpose::Write)
        throw Error(
            QCoreApplication::translate("korvane::catalogue", "%1 不允许本用户写入。数据库未做任何改动。").arg(where));
    if (!tablesMissing && !readOnly && purpose != Purpose::Read)
        completeServerTables(*connection);
    std::unique_ptr<CatalogueDatabase> catalogue(new CatalogueDatabase(uri, std::move(connection), readOnly));
    catalogue->m_tablesMissing = tablesMissing;
    catalogue->m_tablesMade = tablesMade;
    return catalogue;
}

QString CatalogueDatabase::defaultLocation()
{
    const QString named = qEnvironmentVariable("KORVANE_DB");
    return named.isEmpty() ? QString::fromLatin1(defaultFileName) : named;
}

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::open(const QString& location, Purpose purpose)
{
    if (db::isServer(location))
        return openOnServer(location, purpose, false);
    const sqlite::Location named = sqlite::locationOf(location);
    const QString& path = named.file;
    if (!named.problem.isEmpty())
        throw Error(QCoreApplication::translate("korvane::catalogue", "%1 不能作为目录文件：%2。")
                        .arg(controlsEscaped(readableNames(location)), named.problem));
    std::optional<std::uint32_t> made;
    if (!exists(path)) {
        // A URI whose file must be there (mode=ro, mode=rw) is not made either.
        if (purpose == Purpose::Read || !named.mayCreate())
            throw Error(
                QCoreApplication::translate("korvane::catalogue", "目录文件 %1 不存在。").arg(shownFileName(path)));
        // Then opened as any catalogue that is there, this program's or another's, by the
        // location with its parameters.
        made = create(path);
    }

    checkHeader(path);
    bool readOnly = !writable(path);
    if (readOnly && purpose == Purpose::Write)
        throw Error(QCoreApplication::translate(
            "korvane::catalogue", "目录文件 %1 是只读的（或所在文件夹不可写），不能写入。文件未做任何改动。")
                        .arg(shownFileName(path)));
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::open(location, readOnly ? db::Connection::Mode::ReadOnly : db::Connection::Mode::OpenExisting);
        checkTables(*connection, path);
    } catch (const NotACatalogue&) {
        throw;
    } catch (const db::Failure& failure) {
        if (failure.kind() == db::FailureKind::Busy)
            throw;
        if (failure.kind() == db::FailureKind::Corrupt)
            throw NotACatalogue(QCoreApplication::translate(
                "korvane::catalogue", "目录文件 %1 已损坏，无法读取（%2）。文件未做任何改动。")
                                    .arg(shownFileName(path), failure.engineText()));
        refuse(
            path, QCoreApplication::translate("korvane::catalogue", "数据库无法读取（%1）").arg(failure.engineText()));
    }
    // A URI may open a file that could be written read-only (mode=ro, immutable=1).
    if (!readOnly && connection->isReadOnly()) {
        if (purpose == Purpose::Write)
            throw Error(QCoreApplication::translate(
                "korvane::catalogue", "目录文件 %1 按地址 %2 以只读方式打开，不能写入。文件未做任何改动。")
                            .arg(shownFileName(path), controlsEscaped(readableNames(location))));
        readOnly = true;
    }
    // A catalogue made elsewhere may lack our indexes; they change no data, and are added only
    // where the program writes anyway.
    if (!readOnly && purpose != Purpose::Read) {
        for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()})
            connection->createIndex(*table);
    }
    std::unique_ptr<CatalogueDatabase> catalogue(new CatalogueDatabase(location, std::move(connection), readOnly));
    catalogue->m_madeFile = made;
    return catalogue;
}

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::openToFill(const QString& location)
{
    if (db::isServer(location))
        return openOnServer(location, Purpose::Write, true);
    const sqlite::Location named = sqlite::locationOf(location);
    if (!named.problem.isEmpty() || exists(named.file) || !named.mayCreate())
        return open(location, Purpose::Write);
    MadeFile made = makeFile(named.file);
    std::unique_ptr<CatalogueDatabase> catalogue(new CatalogueDatabase(location, std::move(made.connection), false));
    catalogue->m_making = std::move(made.file);
    return catalogue;
}

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::openForCommand(const QString& location)
{
    std::unique_ptr<CatalogueDatabase> catalogue = open(location, Purpose::Write);
    catalogue->m_madeOnlyIfKept = true;
    return catalogue;
}

CatalogueDatabase::~CatalogueDatabase()
{
    if (!m_madeOnlyIfKept || !m_connection)
        return;
    if (m_tablesMade)
        dropMadeTables(*m_connection);
    auto* file = dynamic_cast<sqlite::Connection*>(m_connection.get());
    if (m_madeFile && file)
        file->removeFileIfUnchanged(*m_madeFile);
}

void CatalogueDatabase::keepMade()
{
    m_madeOnlyIfKept = false;
}

std::unique_ptr<db::Transaction> CatalogueDatabase::beginFill()
{
    db::Connection& connection = *m_connection;
    const QString& components = db::componentTable().name;
    if (!m_tablesMissing)
        return std::make_unique<db::Transaction>(connection, db::Transaction::Kind::Write, components);
    auto fill = std::make_unique<db::Transaction>(connection, db::Transaction::Kind::Write);
    // Tables made in the transaction are seen by no one else until it is committed.
    connection.holdSchema();
    if (connection.isEmpty()) {
        makeTables(connection);
        return fill;
    }
    // Another program made the tables since the open: they are the catalogue's, as any that is there.
    fill.reset();
    m_tablesMissing = false;
    checkServerTables(connection);
    completeServerTables(connection);
    return std::make_unique<db::Transaction>(connection, db::Transaction::Kind::Write, components);
}

bool CatalogueDatabase::place()
{
    if (!m_making)
        return true;
    // Closed first: the file's journal is named after the file, which is about to change its name.
    m_connection.reset();
    const std::unique_ptr<FileInTheMaking> made = std::move(m_making);
    return made->place(sqlite::locationOf(m_path).file);
}

QStringList integrityProblems(db::Connection& connection)
{
    return connection.integrityProblems();
}

} // namespace korvane::catalogue
