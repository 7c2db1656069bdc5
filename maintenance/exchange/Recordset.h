#pragma once

#include <QString>
#include <optional>
#include <vector>

// The exchange file (.ktz) is a recordset saved in the XML form of Microsoft's ADO.
namespace korvane::exchange {

struct Column {
    QString name; // the real column name (rs:name when present, else name)
    QString attribute; // the attribute name the rows use
    int number = 0; // rs:number (1-based)
    QString type; // dt:type: "string", "dateTime", "bin.hex", "int", "boolean", "number", ...; empty if absent
    QString dbType; // rs:dbtype, empty if absent
    qint64 maxLength = -1; // dt:maxLength, -1 when absent
    bool isLong = false;
    bool fixedLength = false;
    bool nullable = true; // rs:nullable='true', or rs:maybenull not 'false'
    int precision = -1;
    int scale = -1;
    QString baseTable; // rs:basetable, empty if absent
    QString baseColumn; // rs:basecolumn, empty if absent

    bool operator==(const Column&) const = default;
};

// std::nullopt is null. Text is as in the file once references are resolved;
// a bin.hex value is lower-case hex digits without white space.
using Value = std::optional<QString>;

struct Recordset {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// The six columns of the program's Component table, in the form ADO writes them for an Access table.
std::vector<Column> componentColumns();

// A value for a line-oriented dump: null as \N; TAB, CR, LF and backslash as \t \r \n \\.
QString showText(const Value& value);

} // namespace korvane::exchange
