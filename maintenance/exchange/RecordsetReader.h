#pragma once

#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QString>

namespace korvane::exchange {

// Reads an exchange file as its user saw it: plain rows, edited rows with their changes
// laid over the original, new rows, no deleted rows, all in document order.
// Accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with the mark FF FE.
// Every failure, damaged or foreign content included, throws korvane::Error.
Recordset readRecordset(const QByteArray& bytes);
Recordset readRecordsetFile(const QString& path);

} // namespace korvane::exchange
