#pragma once

#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

class QIODevice;

namespace korvane::csv {

// Writes a CSV file as RFC 4180 has it, row by row: UTF-8 after a byte-order mark (which tells a
// spreadsheet the encoding), CRLF after every row, a header row of the column names, and a value
// quoted when it holds a comma, a quote or a line break. Null is an empty field and an empty text
// "", so that reading the file back tells them apart. A date and time column is written
// 2020-01-02 03:04:05, which spreadsheets take for one. The output is complete only once finish()
// has returned; every failure, a failed write included, throws korvane::Error.
class CsvWriter
{
public:
    // The header row is written at once.
    CsvWriter(QIODevice& out, std::vector<exchange::Column> columns);

    // Values in UTF-8 (std::nullopt for null), one for each column.
    void writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values);
    void writeRow(const std::vector<exchange::Value>& values);
    // Hands what is written so far to the device.
    void flush();
    void finish();

    const std::vector<exchange::Column>& columns() const { return m_columns; }

private:
    void appendField(QByteArrayView utf8, bool dateTime);

    QIODevice& m_out;
    std::vector<exchange::Column> m_columns;
    std::vector<bool> m_dateTime;
    QByteArray m_buffer;
    bool m_finished = false;
};

} // namespace korvane::csv
