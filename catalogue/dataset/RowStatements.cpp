/*
 * Builds the SQL text that RowCache and RowWriter prepare, leaving the rowid as a parameter to
 * bind.
 */
#include "catalogue/dataset/RowStatements.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <QStringList>

namespace korvane::dataset {

QString readableColumns(const db::Dialect& sql, const db::TableDef& table)
{
    QStringList names;
    // RowWriter::readWhole() matches result column i to field i by this order.
    for (const db::FieldDef& field : table.fields)
        names << sql.readable(field);
    return names.join(QStringLiteral(", "));
}

QString whereRowid(const db::Dialect& sql)
{
    return QStringLiteral("WHERE %1 = ?").arg(sql.rowid());
}

QString rowByRowid(const db::Dialect& sql, const db::TableDef& table, const QString& columns)
{
    return QStringLiteral("SELECT %1 FROM %2 %3").arg(columns, table.name, whereRowid(sql));
}

} // namespace korvane::dataset
