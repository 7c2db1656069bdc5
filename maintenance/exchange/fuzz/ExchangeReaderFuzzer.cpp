#include "core/Error.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

using namespace korvane::exchange;

// Whatever the reader accepts, the writer must write so that the reader reads it back unchanged.
static void checkRoundTrip(const Recordset& read)
{
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    RecordsetWriter writer(buffer, read.columns);
    for (const auto& row : read.rows)
        writer.writeRow(row);
    writer.finish();

    const Recordset again = readRecordset(written);
    if (again.rows != read.rows || again.columns.size() != read.columns.size())
        std::abort();
    for (size_t i = 0; i < read.columns.size(); ++i) {
        const Column& a = read.columns[i];
        const Column& b = again.columns[i];
        // The writer may settle the attribute name, the type and the length of a text; nothing else.
        if (a.name != b.name || a.dbType != b.dbType || a.nullable != b.nullable || a.fixedLength != b.fixedLength
            || a.precision != b.precision || a.scale != b.scale || a.baseTable != b.baseTable
            || a.baseColumn != b.baseColumn || (!a.type.isEmpty() && a.type != b.type))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Recordset recordset;
    QString refusal;
    try {
        recordset = readRecordset(bytes);
    } catch (const korvane::Error& error) {
        refusal = error.message();
    }
    // Read in small pieces, so that every tag, name, value and sequence is cut somewhere, the file
    // must give the same rows or the same refusal.
    Recordset inPieces;
    QString pieceRefusal;
    try {
        inPieces = detail::readRecordset(bytes, 3);
    } catch (const korvane::Error& error) {
        pieceRefusal = error.message();
    }
    if (pieceRefusal != refusal || inPieces.rows != recordset.rows || inPieces.columns != recordset.columns)
        std::abort();
    if (refusal.isEmpty())
        checkRoundTrip(recordset);
    return 0;
}
