#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::db {

enum class FieldKind { WideString, Memo, DateTime, Blob };

struct FieldDef
{
    QString name;
    FieldKind kind = FieldKind::WideString;
    int size = 0; // characters, for wide strings
    int displayWidth = 0; // characters
};

struct TableDef
{
    QString name;
    std::vector<FieldDef> fields;
    QString indexName;
    QString indexColumns; // comma separated
};

// The two tables of a catalogue. Column order is part of the exchange format.
const TableDef& componentTable();
const TableDef& packageTable();

// Where each column of the component table stands among its fields.
enum class ComponentColumn { Type, Marking, Package, Function, Description, Update };
const FieldDef& componentField(ComponentColumn column);

// Where each column of the package table stands among its fields.
enum class PackageColumn { Package, Image, Outline };
const FieldDef& packageField(PackageColumn column);

// The columns of the table's index, in its order.
QStringList indexColumnList(const TableDef& table);

// The type the program declares a column with in a catalogue file.
QString declaredType(const FieldDef& field);
QString createTableSql(const TableDef& table);
// What is wrong when a table has the columns found (upper case, in order) instead of its own;
// empty when they are its own.
QString columnsProblem(const TableDef& table, const QStringList& found);
QString createIndexSql(const TableDef& table);

} // namespace korvane::db
