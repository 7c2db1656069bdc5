#include "catalogue/CatalogueDatabase.h"

#include "catalogue/Error.h"
#include "catalogue/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

void checkTable(sqlite::Connection& connection, const QString& path, const TableDef& table)
{
    sqlite::Statement kind
        = connection.prepare(QStringLiteral("SELECT type FROM sqlite_schema WHERE name = ? COLLATE NOCASE"));
    kind.bindText(1, table.name);
    if (!kind.step())
        refuse(path, QStringLiteral("缺少表 %1").arg(table.name));
    if (kind.text(0) != QLatin1String("table"))
        refuse(path, QStringLiteral("%1 不是表，而是 %2").arg(table.name, kind.text(0)));
    kind.reset();

    sqlite::Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table.name));
    QStringList found;
    while (info.step())
        found << info.text(1).toUpper();
    QStringList expected;
    for (const FieldDef& field : table.fields)
        expected << field.name;
    if (found != expected)
        refuse(path, QStringLiteral("表 %1 的列是 %2，而不是 %3")
                         .arg(table.name, found.join(QStringLiteral(", ")), expected.join(QStringLiteral(", "))));
    // Rows are found again by their rowid, which a WITHOUT ROWID table does not have.
    try {
        connection.prepare(QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(table.name));
    } catch (const Error&) {
        refuse(path, QStringLiteral("表 %1 没有行号（WITHOUT ROWID）").arg(table.name));
    }
}

void tune(sqlite::Connection& connection)
{
    // Reads by rowid jump around the file; mapping it avoids a system call per page.
    connection.execute("PRAGMA mmap_size = 0");
    connection.execute("PRAGMA cache_size = -16384");
}

// The journal goes beside the file, so a folder that cannot be written makes the file read-only too.
bool writable(const QString& path)
{
    const QFileInfo file(path);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

std::unique_ptr<sqlite::Connection> create(const QString& path)
{
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isWritable())
        throw Error(QStringLiteral("目录文件 %1 不存在，也无法创建：文件夹 %2 不可写。")
                        .arg(shown(path), QDir::toNativeSeparators(file.absolutePath())));
    auto connection = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::Create);
    try {
        sqlite::Transaction transaction(*connection);
        for (const TableDef* table : {&componentTable(), &packageTable()}) {
            connection->execute(createTableSql(*table));
            connection->execute(createIndexSql(*table));
        }
        transaction.commit();
    } catch (...) {
        // A half-made catalogue would be refused next time; leave nothing behind.
        connection.reset();
        QFile::remove(path);
        throw;
    }
    return connection;
}

} // namespace

QString readOnlyNotice(const QString& path)
{
    return QStringLiteral("目录文件 %1 是只读的（或所在文件夹不可写），只能查询，不能修改。").arg(shown(path));
}

CatalogueDatabase::CatalogueDatabase(QString path, std::unique_ptr<sqlite::Connection> connection, bool readOnly)
    : m_path(std::move(path))
    , m_connection(std::move(connection))
    , m_readOnly(readOnly)
{ }

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::open(const QString& path, Purpose purpose)
{
    if (!QFileInfo::exists(path)) {
        if (purpose == Purpose::Read)
            throw Error(QStringLiteral("目录文件 %1 不存在。").arg(shown(path)));
        auto connection = create(path);
        tune(*connection);
        return std::unique_ptr<CatalogueDatabase>(new CatalogueDatabase(path, std::move(connection), false));
    }

    checkHeader(path);
    const bool readOnly = !writable(path);
    if (readOnly && purpose == Purpose::Write)
        throw Error(QStringLiteral("目录文件 %1 是只读的（或所在文件夹不可写），不能写入。文件未做任何改动。")
                        .arg(shown(path)));
    std::unique_ptr<sqlite::Connection> connection;
    try {
        connection = std::make_unique<sqlite::Connection>(
            path, readOnly ? sqlite::Connection::Mode::ReadOnly : sqlite::Connection::Mode::OpenExisting);
        for (const TableDef* table : {&componentTable(), &packageTable()})
            checkTable(*connection, path, *table);
    } catch (const NotACatalogue&) {
        throw;
    } catch (const sqlite::Failure& failure) {
        if (failure.kind() == sqlite::FailureKind::Busy)
            throw;
        if (failure.kind() == sqlite::FailureKind::Corrupt)
            throw NotACatalogue(QStringLiteral("目录文件 %1 已损坏，无法读取（%2）。文件未做任何改动。")
                                    .arg(shown(path), failure.engineText()));
        refuse(path, QStringLiteral("数据库无法读取（%1）").arg(failure.engineText()));
    }
    // A catalogue made elsewhere may lack our indexes; they change no data, and are added only
    // where the program writes anyway.
    if (!readOnly && purpose != Purpose::Read) {
        for (const TableDef* table : {&componentTable(), &packageTable()})
            connection->execute(createIndexSql(*table));
    }
    tune(*connection);
    return std::unique_ptr<CatalogueDatabase>(new CatalogueDatabase(path, std::move(connection), readOnly));
}

QStringList integrityProblems(sqlite::Connection& connection)
{
    QStringList problems;
    try {
        sqlite::Statement check = connection.prepare(QStringLiteral("PRAGMA integrity_check"));
        while (check.step()) {
            const QString line = check.text(0);
            if (line != QLatin1String("ok"))
                problems << line;
        }
    } catch (const sqlite::Failure& failure) {
        // Damage the check cannot even walk past is a finding of its own.
        if (failure.kind() != sqlite::FailureKind::Corrupt)
            throw;
        problems << failure.engineText();
    }
    return problems;
}

} // namespace korvane::catalogue
