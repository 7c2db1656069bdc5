#pragma once

#include <QString>
#include <vector>

namespace korvane::catalogue {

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

QString createTableSql(const TableDef& table);
QString createIndexSql(const TableDef& table);

} // namespace korvane::catalogue
