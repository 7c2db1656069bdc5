#pragma once

#include <QString>

namespace korvane::db {
class Dialect;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

// The columns of a table as a SELECT lists them, each read in the form the program stores.
QString readableColumns(const db::Dialect& sql, const db::TableDef& table);

// "WHERE rowid = ?" in the engine's words: the row whose rowid is bound as the last parameter.
QString whereRowid(const db::Dialect& sql);

// The statement that reads one row by its rowid, bound as its one parameter: the given SELECT
// list of that row.
QString rowByRowid(const db::Dialect& sql, const db::TableDef& table, const QString& columns);

} // namespace korvane::dataset
