#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace korvane::maintenance {

// The two forms a file of components takes: the exchange file (ADO's XML recordset, .ktz) and a
// CSV file (.csv).
enum class FileFormat { Exchange, Csv };

// The format a file's name asks for: CSV for a name that ends in .csv, in either case; the
// exchange file for any other.
FileFormat formatOfName(const QString& fileName);

// Writes Component rows in the table's columns as a file of either format; what comes before the
// rows (the exchange file's schema, the CSV header) is written when it is made. The rows' values
// are as exchangeBytes gives them. Throws korvane::Error.
class ComponentWriter
{
public:
    virtual ~ComponentWriter() = default;
    virtual void writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values) = 0;
    // Hands what is written so far to the device.
    virtual void flush() = 0;
    virtual void finish() = 0;
};

std::unique_ptr<ComponentWriter> componentWriter(FileFormat format, QIODevice& out);

} // namespace korvane::maintenance
