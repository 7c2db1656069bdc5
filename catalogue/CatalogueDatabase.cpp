#include "catalogue/CatalogueDatabase.h"

#include "catalogue/Error.h"
#include "catalogue/OpenEngine.h"
#include "catalogue/Schema.h"
#include "catalogue/ServerAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::catalogue {

namespace {

class NotACatalogue : public Error
{
public:
    using Error::Error;
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw NotACatalogue(
        QStringLiteral("文件 %1 不是 Korvane 目录文件：%2。文件未做任何改动。").arg(shown(path), reason));
}

void checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取目录文件 %1：%2").arg(shown(path), file.errorString()));
    const QByteArray head = file.read(100);
    if (head.isEmpty())
        refuse(path, QStringLiteral("文件是空的"));
    if (head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        refuse(path, QStringLiteral("它是 Microsoft Access (Jet) 数据库，本程序不能读取"));
    if (!head.startsWith(QByteArray("SQLite format 3", 16)))
        refuse(path, QStringLiteral("它不是 SQLite 数据库"));
    if (head.size() < 100)
        refuse(path, QStringLiteral("文件已损坏（文件头不完整）"));
}

// The journal goes beside the file, so a folder that cannot be written makes the file read-only too.
bool writable(const QString& path)
{
    const QFileInfo file(path);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

void checkTables(db::Connection& connection, const QString& path)
{
    for (const TableDef* table : {&componentTable(), &packageTable()}) {
        const QString problem = connection.tableProblem(*table);
        if (!problem.isEmpty())
            refuse(path, problem);
    }
}

// The tables of a new catalogue, made once: another program making them at the same time waits,
// looks again, and finds them made.
void createTables(db::Connection& connection)
{
    db::Transaction transaction(connection);
    connection.holdSchema();
    if (connection.isEmpty()) {
        for (const TableDef* table : {&componentTable(), &packageTable()}) {
            connection.createTable(*table);
            connection.createIndex(*table);
        }
        connection.createChangeCounter();
    }
    transaction.commit();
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

// A file of this program's own beside the catalogue, not yet a catalogue anyone opens: created
// here (permissions as SQLite gives a new file), removed when it goes unless it was put in place.
class FileInTheMaking
{
public:
    explicit FileInTheMaking(const QString& path)
    {
        const QFileInfo target(path);
        for (int attempt = 0;; ++attempt) {
            m_path = target.absoluteDir().filePath(
                QStringLiteral(".%1-%2")
                    .arg(target.fileName())
                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
            const int descriptor
                = ::open(QFile::encodeName(m_path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (descriptor >= 0) {
                ::close(descriptor);
                return;
            }
            if (errno != EEXIST || attempt >= 100)
                throw Error(QStringLiteral("无法创建目录文件 %1：%2")
                                .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    ~FileInTheMaking()
    {
        if (m_placed)
            return;
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
    }
    FileInTheMaking(const FileInTheMaking&) = delete;
    FileInTheMaking& operator=(const FileInTheMaking&) = delete;

    const QString& path() const { return m_path; }
    // Puts the file at path unless that name is taken; false when another program's file is there.
    bool place(const QString& path)
    {
        const QByteArray from = QFile::encodeName(m_path);
        const QByteArray to = QFile::encodeName(path);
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
        throw Error(
            QStringLiteral("无法创建目录文件 %1：%2").arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
    }

private:
    QString m_path;
    bool m_placed = false;
};

// A missing catalogue file, made whole under a name of its own beside its place and then put in
// place only while that name is still free: no program ever opens a half-made catalogue, and a
// program that finds the name taken meanwhile opens the other's. A failure removes only the
// file made here. True when the file in place is the one made here.
bool create(const QString& path)
{
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isWritable())
        throw Error(QStringLiteral("目录文件 %1 不存在，也无法创建：文件夹 %2 不可写。")
                        .arg(shown(path), QDir::toNativeSeparators(file.absolutePath())));
    FileInTheMaking made(path);
    try {
        auto connection = db::open(made.path(), db::Connection::Mode::OpenExisting);
        createTables(*connection);
    } catch (const db::Failure& failure) {
        // Said of the catalogue the user named, not of the file it was being made in.
        throw db::Failure(failure.kind(),
            QStringLiteral("无法创建目录文件 %1（%2）。").arg(shown(path), failure.engineText()), failure.engineText());
    }
    return made.place(path);
}

} // namespace

QString readOnlyNotice(const QString& path)
{
    if (db::isServer(path))
        return QStringLiteral("%1 不允许本用户修改，只能查询，不能修改。").arg(postgres::describe(path));
    return QStringLiteral("目录文件 %1 是只读的（或所在文件夹不可写），只能查询，不能修改。").arg(shown(path));
}

CatalogueDatabase::CatalogueDatabase(QString path, std::unique_ptr<db::Connection> connection, bool readOnly)
    : m_path(std::move(path))
    , m_connection(std::move(connection))
    , m_readOnly(readOnly)
{ }

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::openOnServer(const QString& uri, Purpose purpose)
{
    auto connection = db::open(uri, db::Connection::Mode::OpenExisting);
    const QString where = connection->where();
    if (connection->isEmpty()) {
        if (purpose == Purpose::Read)
            throw Error(QStringLiteral("%1 中还没有目录的表。").arg(where));
        // Any failure rolls back what this program made, and nothing else.
        createTables(*connection);
    }
    for (const TableDef* table : {&componentTable(), &packageTable()}) {
        const QString problem = connection->tableProblem(*table);
        if (!problem.isEmpty())
            throw NotACatalogue(QStringLiteral("%1 不是 Korvane 目录：%2。数据库未做任何改动。").arg(where, problem));
    }
    const bool readOnly = connection->isReadOnly();
    if (readOnly && purpose == Purpose::Write)
        throw Error(QStringLiteral("%1 不允许本用户写入。数据库未做任何改动。").arg(where));
    if (!readOnly && purpose != Purpose::Read) {
        for (const TableDef* table : {&componentTable(), &packageTable()})
            connection->createIndex(*table);
        addChangeCounter(*connection);
    }
    return std::unique_ptr<CatalogueDatabase>(new CatalogueDatabase(uri, std::move(connection), readOnly));
}

QString CatalogueDatabase::defaultLocation()
{
    const QString named = qEnvironmentVariable("KORVANE_DB");
    return named.isEmpty() ? QString::fromLatin1(defaultFileName) : named;
}

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::open(const QString& path, Purpose purpose)
{
    if (db::isServer(path))
        return openOnServer(path, purpose);
    bool created = false;
    if (!QFileInfo::exists(path)) {
        if (purpose == Purpose::Read)
            throw Error(QStringLiteral("目录文件 %1 不存在。").arg(shown(path)));
        // Then opened as any catalogue that is there, this program's or another's.
        created = create(path);
    }

    checkHeader(path);
    const bool readOnly = !writable(path);
    if (readOnly && purpose == Purpose::Write)
        throw Error(QStringLiteral("目录文件 %1 是只读的（或所在文件夹不可写），不能写入。文件未做任何改动。")
                        .arg(shown(path)));
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::open(path, readOnly ? db::Connection::Mode::ReadOnly : db::Connection::Mode::OpenExisting);
        checkTables(*connection, path);
    } catch (const NotACatalogue&) {
        throw;
    } catch (const db::Failure& failure) {
        if (failure.kind() == db::FailureKind::Busy)
            throw;
        if (failure.kind() == db::FailureKind::Corrupt)
            throw NotACatalogue(QStringLiteral("目录文件 %1 已损坏，无法读取（%2）。文件未做任何改动。")
                                    .arg(shown(path), failure.engineText()));
        refuse(path, QStringLiteral("数据库无法读取（%1）").arg(failure.engineText()));
    }
    // A catalogue made elsewhere may lack our indexes; they change no data, and are added only
    // where the program writes anyway.
    if (!readOnly && purpose != Purpose::Read) {
        for (const TableDef* table : {&componentTable(), &packageTable()})
            connection->createIndex(*table);
    }
    std::unique_ptr<CatalogueDatabase> catalogue(new CatalogueDatabase(path, std::move(connection), readOnly));
    catalogue->m_created = created;
    return catalogue;
}

QStringList integrityProblems(db::Connection& connection)
{
    return connection.integrityProblems();
}

} // namespace korvane::catalogue
