#pragma once

#include "core/UserFile.h"
#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QString>

namespace korvane::exchange {

// An exchange file of a million components takes a few hundred MB; anything much larger is no
// exchange file, and reading it would take the memory of the whole machine.
inline constexpr qint64 maxFileBytes = qint64(1) << 30;
// A table of Access holds at most 255 columns, so no recordset ADO saved from one has more.
inline constexpr int maxColumns = 255;

// Reads an exchange file as its user saw it: plain rows, edited rows with their changes
// laid over the original, new rows, no deleted rows, all in document order.
// Accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with the mark FF FE.
// Every failure, damaged or foreign content included, throws korvane::Error.
Recordset readRecordset(const QByteArray& bytes);
// Only a regular file of at most limit bytes (never more than maxFileBytes) is read, or with
// streams read a FIFO or the standard input, of which no more than limit + 1 bytes are read.
// A file that cannot be read at all throws korvane::UnreadableFile.
Recordset readRecordsetFile(const QString& path, qint64 limit = maxFileBytes, Streams streams = Streams::Refused);

namespace detail {

// The file is read a piece of this size at a time; besides the rows, what reading holds is
// about this much and the longest tag.
inline constexpr qsizetype chunkBytes = qsizetype(1) << 20;

// The same with pieces of another size, for the tests and the fuzz target: any size reads the same.
Recordset readRecordset(const QByteArray& bytes, qsizetype chunkBytes);
Recordset readRecordsetFile(const QString& path, qint64 limit, Streams streams, qsizetype chunkBytes);

} // namespace detail

} // namespace korvane::exchange
