#pragma once

#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <vector>

class QIODevice;

namespace korvane::exchange {

// Writes all the bytes. A write that stops short (at the file-size limit, say) is continued, so
// that the one that fails gives the device's errorString() its reason. False when one failed.
bool writeWhole(QIODevice& out, QByteArrayView bytes);

// Writes an exchange file the way ADO writes one, row by row, so that no recordset has to be
// held in memory. The output is complete only once finish() has returned; every failure,
// a failed write included, throws korvane::Error.
//
// The columns are written in the order given and numbered from 1 (Column::number is not used).
// A column's attribute is used when it is a usable XML name, else its name, else c0, c1, ...
// (zero-based ordinal, as ADO does). A text column without a maximum length is written as a memo,
// and a column without a type as text.
class RecordsetWriter
{
public:
    RecordsetWriter(QIODevice& out, std::vector<Column> columns);

    void writeRow(const std::vector<Value>& values);
    // The same row from values already in UTF-8 (std::nullopt for null), written byte for byte as
    // writeRow writes their text, without a QString each. The caller has made sure they are valid
    // UTF-8 without NUL.
    void writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values);
    // Hands what is written so far to the device.
    void flush();
    void finish();

    const std::vector<Column>& columns() const { return m_columns; }

private:
    void writeSchema();
    void beginTag(QByteArrayView indentedOpening, int indent);
    void appendAttribute(QByteArrayView name, const QString& value);
    void appendAttribute(QByteArrayView name, QByteArrayView asciiValue);
    void separateAttribute();
    qsizetype appendEscaped(const QString& value);
    void beginRow(std::size_t values);
    void endRow();

    QIODevice& m_out;
    std::vector<Column> m_columns;
    std::vector<QByteArray> m_attributeNames; // as written in every row
    QByteArray m_buffer;
    qsizetype m_lineChars = 0; // characters of the current start tag since it began or was last broken
    QByteArrayView m_continuation; // line break and indent before an attribute on a continuation line
    bool m_finished = false;
};

} // namespace korvane::exchange
