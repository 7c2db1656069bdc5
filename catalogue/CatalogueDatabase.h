#pragma once

#include "catalogue/Sqlite.h"

#include <QString>

#include <memory>

namespace korvane::catalogue {

// The catalogue file: created with both tables when missing, refused untouched when it is
// something else.
class CatalogueDatabase
{
public:
    static constexpr const char* defaultFileName = "ktz.mdb";

    // Throws korvane::Error naming the file and the reason.
    static std::unique_ptr<CatalogueDatabase> open(const QString& path);

    sqlite::Connection& connection() { return *m_connection; }
    const QString& path() const { return m_path; }

private:
    CatalogueDatabase(QString path, std::unique_ptr<sqlite::Connection> connection);

    QString m_path;
    std::unique_ptr<sqlite::Connection> m_connection;
};

} // namespace korvane::catalogue
