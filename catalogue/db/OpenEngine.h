#pragma once

#include "catalogue/db/Database.h"

#include <QString>
#include <memory>

// Which engine a catalogue's location names, and opening it there: the one place that knows both
// engines.
namespace korvane::db {

// Opens a catalogue: a postgresql:// URI or a libpq keyword/value string ("host=... dbname=...")
// names a server's database, anything else a file (a file whose name begins with "word=" is
// named with its folder, "./word=...").
std::unique_ptr<Connection> open(const QString& location, Connection::Mode mode);
bool isServer(const QString& location);
// A catalogue as messages name it: "目录文件 /path", or the server and the database; never a password.
QString shownLocation(const QString& location);

} // namespace korvane::db
