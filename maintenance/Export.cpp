/*
 * Writes component rows to a file in either format. Every route ends in exportInto, which opens an
 * ExportTarget, makes a ComponentWriter on its device, hands both to a callback that writes the
 * rows, then finishes the writer and commits the target. exportTable's callback takes the rows
 * from an engine stream where there is one, from several ordered readers where they share one
 * state, and else from the snapshot row by row; exportStreamed's uses the stream it is given.
 */
#include "maintenance/Export.h"

#include "catalogue/dataset/RowStatements.h"
#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/TableStream.h"
#include "maintenance/ExportTarget.h"
#include "maintenance/FileFormat.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/StoredValues.h"

#include <QFileDevice>
#include <algorithm>
#include <thread>

namespace korvane::maintenance {

namespace {

int readersFor(int rows, int asked)
{
    if (asked > 0)
        return asked;
    // A small table is written before more connections could have opened.
    if (rows < 20000)
        return 1;
    // hardware_concurrency may give 0 when the count is unknown; the clamp turns 0 into 1 reader,
    // and 16 into 4.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// A file of the component table in the format written by writeRows, replacing fileName only once
// every row is in it.
template <class WriteRows>
void exportInto(const QString& fileName, const QString& catalogue, FileFormat format, WriteRows&& writeRows)
{
    // Made outside the try: the constructor's errors are already whole messages, and there is no
    // target yet to word them.
    ExportTarget target(fileName, catalogue);
    try {
        const std::unique_ptr<ComponentWriter> writer = componentWriter(format, target.device());
        writeRows(*writer, target.device());
        writer->finish();
    } catch (const db::Failure&) {
        // db::Failure is a korvane::Error too, so it is caught first: its kind must reach the
        // caller, not only its text.
        throw;
    } catch (const UnwritableValue& value) {
        target.refuse(value.message());
    } catch (const Error& error) {
        const QFileDevice& file = target.device();
        target.fail(file.error() != QFileDevice::NoError ? file.errorString() : error.message());
    }
    // Outside the try, since commit words its own failures through fail and they would be wrapped
    // in a second message.
    target.commit();
}

void writeStreamedRows(db::TableStream& rows, ComponentWriter& writer)
{
    ExchangeRows written(writer);
    rows.read([&](const db::Statement& row) { written.write(row); });
}

} // namespace

std::unique_ptr<db::TableStream> streamedComponents(db::Connection& connection)
{
    const db::TableDef& table = db::componentTable();
    return connection.streamTable(table, dataset::readableColumns(connection.sql(), table));
}

void exportTable(dataset::TableDataset& table, const QString& fileName, int readers)
{
    exportTable(table, fileName, formatOfName(fileName), readers);
}

void exportTable(dataset::TableDataset& table, const QString& fileName, FileFormat format, int readers)
{
    // This check and the request for a stream come before exportInto, so that a failure of either
    // leaves the target file alone.
    table.checkBrowseMode();
    db::Connection& connection = table.connection();
    // A stream the engine sorts itself goes faster than the snapshot's rows fetched in its order.
    const std::unique_ptr<db::TableStream> streamed
        = connection.streamTable(table.table(), dataset::readableColumns(connection.sql(), table.table()));
    exportInto(fileName, connection.path(), format, [&](ComponentWriter& writer, QFileDevice& device) {
        readers = readersFor(table.recordCount(), readers);
        if (streamed) {
            writeStreamedRows(*streamed, writer);
        } else if (readers > 1 && readersShareOneState(connection)) {
            writeRowsInOrder(table, device, readers, format);
        } else {
            ExchangeRows written(writer);
            table.forEachRow([&](db::Statement& row) { written.write(row); });
        }
    });
}

void exportStreamed(db::Connection& connection, db::TableStream& rows, const QString& fileName, FileFormat format)
{
    exportInto(fileName, connection.path(), format,
        [&](ComponentWriter& writer, QFileDevice&) { writeStreamedRows(rows, writer); });
}

} // namespace korvane::maintenance
