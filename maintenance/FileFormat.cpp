/*
 * Chooses a file's format by its name and makes the writer for it, with the CSV and the recordset
 * writer behind ComponentWriter so that callers need not know which they have.
 */
#include "maintenance/FileFormat.h"

#include "maintenance/csv/CsvWriter.h"
#include "maintenance/exchange/RecordsetWriter.h"

namespace korvane::maintenance {

namespace {

// One forwarding class serves both writers, which need no common base: each must take the device
// and the columns, and offer writeRow, flush and finish.
template <class Writer> class WriterOf final : public ComponentWriter
{
public:
    explicit WriterOf(QIODevice& out)
        : m_writer(out, exchange::componentColumns())
    { }
    void writeRow(const std::vector<std::optional<QByteArrayView>>& utf8Values) override
    {
        m_writer.writeRow(utf8Values);
    }
    void flush() override { m_writer.flush(); }
    void finish() override { m_writer.finish(); }

private:
    Writer m_writer;
};

} // namespace

FileFormat formatOfName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? FileFormat::Csv : FileFormat::Exchange;
}

std::unique_ptr<ComponentWriter> componentWriter(FileFormat format, QIODevice& out)
{
    if (format == FileFormat::Csv)
        return std::make_unique<WriterOf<csv::CsvWriter>>(out);
    return std::make_unique<WriterOf<exchange::RecordsetWriter>>(out);
}

} // namespace korvane::maintenance
