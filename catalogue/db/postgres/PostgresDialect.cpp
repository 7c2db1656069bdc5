#include "catalogue/db/postgres/PostgresDialect.h"

#include "catalogue/db/Schema.h"
#include "core/Error.h"

namespace korvane::postgres {

namespace {

// ASCII letters folded, as SQLite's LIKE folds them, whatever the server's locale.
QString foldedAscii(const QString& expression)
{
    return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')").arg(expression);
}

class Dialect final : public db::Dialect
{
public:
    QString rowid() const override { return QStringLiteral("korvane_row"); }
    QString bytewise(const QString& expression) const override
    {
        // A parameter has no type of its own to collate until it is given one.
        if (expression == QLatin1String("?"))
            return QStringLiteral("?::text COLLATE \"C\"");
        return expression + QStringLiteral(" COLLATE \"C\"");
    }
    // The server puts nulls last unless told otherwise.
    QString ascending(const QString& expression) const override
    {
        return bytewise(expression) + QStringLiteral(" NULLS FIRST");
    }
    QString unchanged(const db::FieldDef& field) const override
    {
        // Text byte by byte, whatever the column's collation: a change of letter case is a change.
        if (field.kind == db::FieldKind::WideString || field.kind == db::FieldKind::Memo)
            return QStringLiteral("%1 COLLATE \"C\" IS NOT DISTINCT FROM ?::text COLLATE \"C\"").arg(field.name);
        return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(field.name);
    }
    QString contentLength(const QString& column) const override
    {
        return QStringLiteral("octet_length(%1)").arg(column);
    }
    QString stillReads(const db::FieldDef& field) const override
    {
        if (field.kind == db::FieldKind::Blob)
            return QStringLiteral("%1 IS NOT DISTINCT FROM ?::bigint").arg(contentLength(field.name));
        return QStringLiteral("(%1) COLLATE \"C\" IS NOT DISTINCT FROM ?::text COLLATE \"C\"").arg(readable(field));
    }
    QString readable(const db::FieldDef& field) const override
    {
        // The program's stored form of a date and time, not the server's; one that form cannot
        // give (a fraction of a second, infinity, a year outside 1 to 9999) reads as the server
        // writes it rather than cut or blank.
        if (field.kind == db::FieldKind::DateTime)
            return QStringLiteral("CASE WHEN %1 = date_trunc('second', %1) AND %1 >= '0001-01-01' AND %1 < "
                                  "'10000-01-01' THEN to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS') ELSE %1::text END")
                .arg(field.name);
        return field.name;
    }
    QString insert(const QString& table, const QStringList& columns) const override
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING korvane_row")
            .arg(table, columns.join(QStringLiteral(", ")), parameters(columns.size()));
    }
    QString like(const QString& expression) const override
    {
        // LIKE on the folded texts, byte by byte and without an escape character: SQLite's LIKE.
        return QStringLiteral("%1 LIKE %2 ESCAPE ''")
            .arg(bytewise(foldedAscii(expression)), foldedAscii(QStringLiteral("?::text")));
    }
    QString selectInOrder(const QString& table, const QString& columns) const override
    {
        // One round trip for many rows, which come back in the order of the list.
        return QStringLiteral("SELECT %2 FROM unnest(?::bigint[]) WITH ORDINALITY AS wanted(id, place) "
                              "JOIN %1 ON %1.korvane_row = wanted.id ORDER BY wanted.place")
            .arg(table, columns);
    }
    QString countRows(const QString& table) const override
    {
        return QStringLiteral("SELECT count(*) FROM %1").arg(table);
    }
};

} // namespace

const db::Dialect& dialect()
{
    static const Dialect dialect;
    return dialect;
}

} // namespace korvane::postgres
