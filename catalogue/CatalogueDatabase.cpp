#include "catalogue/CatalogueDatabase.h"

#include "catalogue/Error.h"
#include "catalogue/Schema.h"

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

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw NotACatalogue(QStringLiteral("The file %1 is not a Korvane catalogue: %2. The file was left unchanged.")
                    .arg(QFileInfo(path).absoluteFilePath(), reason));
}

void checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the catalogue file %1: %2").arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    const QByteArray head = file.read(100);
    if (head.isEmpty())
        refuse(path, QStringLiteral("the file is empty"));
    if (head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        refuse(path, QStringLiteral("it is a Microsoft Access (Jet) database, which this version cannot read"));
    if (!head.startsWith(QByteArray("SQLite format 3", 16)))
        refuse(path, QStringLiteral("it is not an SQLite database"));
    if (head.size() < 100)
        refuse(path, QStringLiteral("the file is damaged (its header is cut short)"));
}

void checkTable(sqlite::Connection& connection, const QString& path, const TableDef& table)
{
    sqlite::Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table.name));
    QStringList found;
    while (info.step())
        found << info.text(1).toUpper();
    if (found.isEmpty())
        refuse(path, QStringLiteral("the table %1 is missing").arg(table.name));
    QStringList expected;
    for (const FieldDef& field : table.fields)
        expected << field.name;
    if (found != expected)
        refuse(path, QStringLiteral("the table %1 has the columns %2 instead of %3")
                         .arg(table.name, found.join(QStringLiteral(", ")), expected.join(QStringLiteral(", "))));
}

void tune(sqlite::Connection& connection)
{
    // Reads by rowid jump around the file; mapping it avoids a system call per page.
    connection.execute("PRAGMA mmap_size = 1073741824");
    connection.execute("PRAGMA cache_size = -16384");
}

} // namespace

CatalogueDatabase::CatalogueDatabase(QString path, std::unique_ptr<sqlite::Connection> connection)
    : m_path(std::move(path))
    , m_connection(std::move(connection))
{
}

std::unique_ptr<CatalogueDatabase> CatalogueDatabase::open(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        auto connection = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::Create);
        sqlite::Transaction transaction(*connection);
        for (const TableDef* table : {&componentTable(), &packageTable()}) {
            connection->execute(createTableSql(*table).toUtf8().constData());
            connection->execute(createIndexSql(*table).toUtf8().constData());
        }
        transaction.commit();
        tune(*connection);
        return std::unique_ptr<CatalogueDatabase>(new CatalogueDatabase(path, std::move(connection)));
    }

    checkHeader(path);
    std::unique_ptr<sqlite::Connection> connection;
    try {
        connection = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::OpenExisting);
        for (const TableDef* table : {&componentTable(), &packageTable()})
            checkTable(*connection, path, *table);
    } catch (const NotACatalogue&) {
        throw;
    } catch (const Error& error) {
        refuse(path, QStringLiteral("the database cannot be read (%1)").arg(error.message()));
    }
    // A catalogue made elsewhere may lack our indexes; they change no data.
    for (const TableDef* table : {&componentTable(), &packageTable()})
        connection->execute(createIndexSql(*table).toUtf8().constData());
    tune(*connection);
    return std::unique_ptr<CatalogueDatabase>(new CatalogueDatabase(path, std::move(connection)));
}

} // namespace korvane::catalogue
