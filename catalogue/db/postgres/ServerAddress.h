#pragma once

#include <QString>

// The name of a catalogue on a PostgreSQL server, a libpq connection URI or keyword/value string,
// as messages show it: the host and the database, never the password.
namespace korvane::postgres {

// "服务器 HOST 上的目录数据库 NAME", as libpq reads the name.
QString describe(const QString& name);

// For a name libpq cannot read, or can read only by taking a piece of the password for the host,
// port or database (a password holding a / or an @ is read so), the message that says the name is
// malformed: host and database as far as they can be told, the reason with the password masked.
// Empty for a name libpq reads as written.
QString malformedAddress(const QString& name);

// A text libpq gave about the name (a failed connection), with whatever may be the password masked.
QString withoutPassword(const QString& text, const QString& name);

} // namespace korvane::postgres
