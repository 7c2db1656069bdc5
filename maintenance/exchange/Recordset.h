#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

// The exchange file (.ktz) is a recordset saved in the XML form of Microsoft's ADO.
namespace korvane::exchange {

struct Column
{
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

class Rows;

// A row of Rows, valid while they live; values are made on request.
class Row
{
public:
    std::size_t size() const;
    // Null for a column past the last.
    Value operator[](std::size_t column) const;
    // The same value as its UTF-8 bytes, without making a QString: valid while the rows live.
    std::optional<QByteArrayView> utf8(std::size_t column) const;
    std::vector<Value> values() const;
    operator std::vector<Value>() const { return values(); }

    bool operator==(const Row& other) const;
    bool operator==(const std::vector<Value>& other) const;

private:
    friend class Rows;
    Row(const Rows& rows, std::size_t index)
        : m_rows(&rows)
        , m_index(index)
    { }

    const Rows* m_rows;
    std::size_t m_index;
};

// The rows of a recordset, kept compactly: the text of every non-null value one after another
// as UTF-8, and for each row only the values it has. A file of many columns and few values costs
// little, whatever the number of columns.
class Rows
{
public:
    class Iterator
    {
    public:
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        Row operator*() const { return (*m_rows)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        friend class Rows;
        Iterator(const Rows* rows, std::size_t index)
            : m_rows(rows)
            , m_index(index)
        { }
        const Rows* m_rows = nullptr;
        std::size_t m_index = 0;
    };

    Rows() = default;
    explicit Rows(std::size_t columns);

    std::size_t size() const { return m_rowEnds.size(); }
    bool empty() const { return m_rowEnds.empty(); }
    Row operator[](std::size_t row) const { return Row(*this, row); }
    Row front() const { return (*this)[0]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

    // A copy as plain values, for callers that sort or compare rows.
    operator std::vector<std::vector<Value>>() const;
    bool operator==(const Rows& other) const;

    // Builds the rows: a row's values in rising column order, then endRow(). A column left out is null.
    void appendValue(std::size_t column, QByteArrayView utf8);
    void endRow();
    // Room for the values' text, which the file's size bounds: the text then grows in place,
    // and only the part written is ever in memory.
    void reserveText(qsizetype bytes) { m_text.reserve(bytes); }
    // Gives back the room kept for further rows.
    void squeeze();

private:
    friend class Row;
    std::size_t firstValue(std::size_t row) const { return row == 0 ? 0 : m_rowEnds[row - 1]; }
    // Where the row's value of column is among the values, if it has one.
    std::optional<std::size_t> valueIndex(std::size_t row, std::size_t column) const;
    QByteArrayView bytesAt(std::size_t index) const;
    Value valueAt(std::size_t index) const;

    std::size_t m_columns = 0;
    QByteArray m_text;
    std::vector<quint32> m_rowEnds; // one past the row's last entry in m_valueEnds
    std::vector<quint32> m_valueEnds; // one past the value's last byte in m_text
    std::vector<quint16> m_valueColumns;
};

struct Recordset
{
    std::vector<Column> columns;
    Rows rows;
};

// The six columns of the program's Component table, in the form ADO writes them for an Access table.
std::vector<Column> componentColumns();

// A value for a line-oriented dump: null as \N; TAB, CR, LF and backslash as \t \r \n \\; other
// control characters (C0, DEL, C1) as their UTF-8 bytes in octal, \ooo, as COPY's text form has them.
QString showText(const Value& value);
// The same form of a text given as its UTF-8 bytes (null: a null value), added to out.
void appendShownText(QByteArray& out, const char* utf8, qsizetype length);

} // namespace korvane::exchange
