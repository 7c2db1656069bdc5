#include "catalogue/db/sqlite/SqliteDialect.h"

#include "catalogue/db/Schema.h"

namespace korvane::sqlite {

namespace {

class Dialect final : public db::Dialect
{
public:
    QString rowid() const override { return QStringLiteral("rowid"); }
    QString bytewise(const QString& expression) const override
    {
        return expression + QStringLiteral(" COLLATE BINARY");
    }
    QString ascending(const QString& expression) const override { return bytewise(expression); }
    QString unchanged(const db::FieldDef& field) const override
    {
        return field.kind == db::FieldKind::Blob ? QStringLiteral("%1 IS ?").arg(field.name)
                                                 : QStringLiteral("%1 IS ? COLLATE BINARY").arg(field.name);
    }
    QString contentLength(const QString& column) const override { return QStringLiteral("length(%1)").arg(column); }
    QString stillReads(const db::FieldDef& field) const override
    {
        if (field.kind == db::FieldKind::Blob)
            return QStringLiteral("%1 IS ?").arg(contentLength(field.name));
        // Held as text whatever the engine stored: a number or a blob another program put there
        // reads as its text.
        return QStringLiteral("CAST(%1 AS TEXT) IS ? COLLATE BINARY").arg(field.name);
    }
    QString readable(const db::FieldDef& field) const override { return field.name; }
    QString insert(const QString& table, const QStringList& columns) const override
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), parameters(columns.size()));
    }
    QString like(const QString& expression) const override
    {
        // The engine's LIKE passes over a blob; a snapshot's search, and the window, take it as its text.
        return QStringLiteral("CAST(%1 AS TEXT) LIKE ?").arg(expression);
    }
    QString likeText(const QString& expression) const override { return QStringLiteral("%1 LIKE ?").arg(expression); }
    QString blobInColumn(const QString& table, const QString& column) const override
    {
        // Blobs sort after every other value: only they are at or above the empty one.
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 >= x'' LIMIT 1").arg(table, column);
    }
    QString countRows(const QString& table) const override
    {
        return QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(table);
    }
    QString selectInOrder(const QString&, const QString&) const override { return {}; }
};

} // namespace

const db::Dialect& dialect()
{
    static const Dialect dialect;
    return dialect;
}

} // namespace korvane::sqlite
