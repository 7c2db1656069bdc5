/*
 * Describes the catalogue's two tables as constant data and derives from it the SQL that creates
 * them and their indexes, and the check of the columns a table really has. Names, sizes and order
 * all come from the same TableDef, so a changed field reaches each of these together. The
 * definitions are built on first use and shared by reference from then on.
 */
#include "catalogue/db/Schema.h"

#include <QCoreApplication>
#include <QStringList>

namespace korvane::db {

const TableDef& componentTable()
{
    static const TableDef table {
        QStringLiteral("Component"),
        {
            {QStringLiteral("E_TYPE"), FieldKind::WideString, 20, 20},
            {QStringLiteral("E_MARKING"), FieldKind::WideString, 10, 10},
            {QStringLiteral("E_PACKAGE"), FieldKind::WideString, 10, 10},
            {QStringLiteral("E_FUNCTION"), FieldKind::WideString, 50, 50},
            {QStringLiteral("E_DESCRIPTION"), FieldKind::Memo, 0, 10},
            {QStringLiteral("E_UPDATE"), FieldKind::DateTime, 0, 18},
        },
        // Covers the type order and the (type, marking) identity, so opening reads only the index.
        QStringLiteral("ComponentTypeMarking"),
        QStringLiteral("E_TYPE, E_MARKING"),
    };
    return table;
}

const TableDef& packageTable()
{
    static const TableDef table {
        QStringLiteral("Package"),
        {
            {QStringLiteral("PACKAGE"), FieldKind::WideString, 10, 10},
            {QStringLiteral("IMAGE"), FieldKind::Blob, 0, 8},
            {QStringLiteral("OUTLINE"), FieldKind::Blob, 0, 10},
        },
        QStringLiteral("PackageName"),
        QStringLiteral("PACKAGE"),
    };
    return table;
}

const FieldDef& componentField(ComponentColumn column)
{
    // The enumerator's number is the position in the field list, so enum and list must keep the
    // same order: Marking is 1 and gives E_MARKING.
    return componentTable().fields[std::size_t(column)];
}

const FieldDef& packageField(PackageColumn column)
{
    return packageTable().fields[std::size_t(column)];
}

QStringList indexColumnList(const TableDef& table)
{
    QStringList columns;
    // "E_TYPE, E_MARKING" splits into "E_TYPE" and " E_MARKING"; trimming drops the blank after
    // the comma.
    for (const QString& column : table.indexColumns.split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns << column.trimmed();
    return columns;
}

QString declaredType(const FieldDef& field)
{
    switch (field.kind) {
    case FieldKind::WideString:
        return QStringLiteral("NVARCHAR(%1)").arg(field.size);
    case FieldKind::Memo:
        return QStringLiteral("NTEXT");
    case FieldKind::DateTime:
        return QStringLiteral("DATETIME");
    case FieldKind::Blob:
        return QStringLiteral("BLOB");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new kind is left out above.
    return QStringLiteral("BLOB");
}

QString createTableSql(const TableDef& table)
{
    QStringList columns;
    for (const FieldDef& field : table.fields) {
        // SQLite does not enforce the number in NVARCHAR(20), so the CHECK does. The first arg
        // call fills %1 and %2, the second %3: E_TYPE NVARCHAR(20) CHECK (length(E_TYPE) <= 20).
        if (field.kind == FieldKind::WideString)
            columns << QStringLiteral("%1 %2 CHECK (length(%1) <= %3)")
                           .arg(field.name, declaredType(field))
                           .arg(field.size);
        else
            columns << QStringLiteral("%1 %2").arg(field.name, declaredType(field));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", ")));
}

QString columnsProblem(const TableDef& table, const QStringList& found)
{
    QStringList expected;
    for (const FieldDef& field : table.fields)
        expected << field.name;
    // Compares count, order and case, so the right columns in another order are a problem too.
    if (found == expected)
        return {};
    return QCoreApplication::translate("korvane::db", "表 %1 的列是 %2，而不是 %3")
        .arg(table.name, found.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
}

QString createIndexSql(const TableDef& table)
{
    // An index that already has this name is kept, whatever its columns.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(table.indexName, table.name, table.indexColumns);
}

} // namespace korvane::db
