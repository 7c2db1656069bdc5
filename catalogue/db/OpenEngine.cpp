#include "catalogue/db/OpenEngine.h"

#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/ServerAddress.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "catalogue/db/sqlite/SqliteLocation.h"
#include "core/FileName.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace korvane::db {

bool isServer(const QString& location)
{
    if (location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // What libpq reads as keyword/value pairs ("host=/run/postgresql dbname=parts", "service=NAME")
    // names a server even where libpq refuses it: a file named so would carry its password.
    static const QRegularExpression keyword(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*="));
    return keyword.match(location).hasMatch();
}

QString shownLocation(const QString& location)
{
    if (isServer(location))
        return postgres::describe(location);
    // The file a file: URI names, its whole path in the name's own bytes.
    return QCoreApplication::translate("korvane::db", "目录文件 %1").arg(shownFileName(sqlite::fileOf(location)));
}

std::unique_ptr<Connection> open(const QString& location, Connection::Mode mode)
{
    if (isServer(location))
        return std::make_unique<postgres::Connection>(location, mode);
    return std::make_unique<sqlite::Connection>(location, mode);
}

} // namespace korvane::db
