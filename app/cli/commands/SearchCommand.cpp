#include "app/cli/Options.h"
#include "app/cli/Output.h"
#include "app/cli/commands/Handlers.h"
#include "app/commandline/CommandLine.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/QueryDataset.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/Schema.h"
#include "catalogue/search/Search.h"
#include "catalogue/search/SearchStatements.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/csv/CsvWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <optional>

namespace korvane::cli {

using commandline::UsageError;

namespace {

// Whether the rows are asked for as a CSV file: --format csv; tsv, the default, the tab-separated
// lines every command prints.
bool asCsv(const Request& request)
{
    if (!request.parser.isSet(formatOption))
        return false;
    const QString format = request.value(formatOption);
    if (format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return true;
    if (format.compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0)
        return false;
    throw UsageError(
        QCoreApplication::translate("korvane::cli", "search 的 --format 只能是 tsv 或 csv，不能是 %1").arg(format));
}

// The search's rows as a CSV file on the output, a piece at a time.
class CsvOutput
{
public:
    CsvOutput(std::FILE* out, bool withMatch)
        : m_out(out)
    {
        m_buffer.open(QIODevice::WriteOnly);
        std::vector<exchange::Column> columns = exchange::componentColumns();
        if (withMatch) {
            exchange::Column match;
            match.name = QStringLiteral("MATCH");
            match.type = QStringLiteral("string");
            columns.push_back(match);
        }
        m_writer.emplace(m_buffer, std::move(columns));
        pass();
    }

    void write(const std::vector<std::optional<QByteArrayView>>& values)
    {
        m_writer->writeRow(values);
        if (m_buffer.buffer().size() > 1 << 16)
            pass();
    }
    void write(const std::vector<exchange::Value>& values)
    {
        m_writer->writeRow(values);
        if (m_buffer.buffer().size() > 1 << 16)
            pass();
    }
    void finish()
    {
        m_writer->finish();
        pass();
    }

private:
    void pass()
    {
        writeOut(m_out, m_buffer.buffer());
        m_buffer.seek(0);
    }

    std::FILE* m_out;
    QBuffer m_buffer;
    std::optional<csv::CsvWriter> m_writer;
};

} // namespace

// Only the search's own rows are read: the whole table's order is not needed to print them.
int search(const Request& request)
{
    const bool byType = request.parser.isSet(typeOption);
    if (byType && request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 只能给出 --type 和 --code 中的一个"));
    if (!byType && !request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 需要 --type TEXT 或 --code TEXT"));
    takesNoArguments(request);
    const bool csv = asCsv(request);
    const QString text = commandline::onlyValue(request.parser, byType ? typeOption : codeOption);
    search::MisreadOptions options;
    options.similar = request.parser.isSet(similarOption);
    options.rotated = request.parser.isSet(rotatedOption);
    std::FILE* out = request.out;
    const auto catalogue = request.openCatalogue();
    db::Connection& connection = catalogue->connection();
    const db::TableDef& table = db::componentTable();
    const auto statements = search::SearchStatements(
        search::componentSearch(byType ? db::ComponentColumn::Type : db::ComponentColumn::Marking, text, options),
        connection.sql(), table);
    dataset::QueryDataset query(connection, table);
    query.setSearch(statements.search());
    // How each row was found, only when the search may find rows in more than one way.
    const bool showMatch = !statements.search().isPlain();
    std::vector<exchange::Value> values(std::size_t(query.fieldCount() + (showMatch ? 1 : 0)));
    for (int i = 0; i < query.fieldCount(); ++i)
        values[std::size_t(i)] = query.fields(i).fieldName();
    if (showMatch)
        values.back() = QStringLiteral("MATCH");
    std::optional<CsvOutput> csvOut;
    if (csv)
        csvOut.emplace(out, showMatch);
    else
        print(out, rowText(values));
    if (showMatch) {
        // The readings' rows in their groups, as the window lists them.
        query.open();
        QString chunk;
        query.forEachListedRow([&](db::Statement& row, const dataset::RowEntry& listed) {
            for (int i = 0; i < query.fieldCount(); ++i)
                values[std::size_t(i)] = maintenance::fileValue(row, i);
            values.back() = search::matchGroupName(dataset::QueryDataset::matchGroup(listed));
            if (csvOut) {
                csvOut->write(values);
                return;
            }
            chunk += rowText(values);
            if (chunk.size() > 1 << 16) {
                print(out, chunk);
                chunk.clear();
            }
        });
        if (csvOut)
            csvOut->finish();
        else
            print(out, chunk);
        return 0;
    }
    // One statement in the table's order, its rows taken as they come (a server's too) and their
    // bytes written shown. It is chosen by what the column holds: in the same state as it reads.
    db::ConsistentRead state(connection);
    const search::BoundStatement found = statements.rows(dataset::readableColumns(connection.sql(), table),
        search::lookForBlobs(connection, table, statements.search().column()));
    db::Statement rows = connection.prepareStreamed(found.sql);
    found.bindTo(rows);
    // The buffer keeps its memory between writes: freed and taken again, it moved the heap's end
    // up and down every 64 KiB.
    QByteArray chunk;
    chunk.reserve((1 << 16) + (1 << 12));
    const int columns = int(table.fields.size());
    if (csvOut) {
        std::vector<std::optional<QByteArrayView>> bytes(static_cast<std::size_t>(columns));
        while (rows.step()) {
            for (int i = 0; i < columns; ++i) {
                bytes[std::size_t(i)].reset();
                if (rows.isNull(i))
                    continue;
                int length = 0;
                const char* text = rows.utf8(i, &length);
                bytes[std::size_t(i)] = QByteArrayView(text ? text : "", text ? length : 0);
            }
            csvOut->write(bytes);
        }
        csvOut->finish();
        state.commit();
        return 0;
    }
    while (rows.step()) {
        for (int i = 0; i < columns; ++i) {
            if (i)
                chunk += '\t';
            if (rows.isNull(i)) {
                exchange::appendShownText(chunk, nullptr, 0);
                continue;
            }
            int length = 0;
            const char* bytes = rows.utf8(i, &length);
            exchange::appendShownText(chunk, bytes ? bytes : "", bytes ? length : 0);
        }
        chunk += '\n';
        if (chunk.size() > 1 << 16)
            writeOut(out, chunk);
    }
    writeOut(out, chunk);
    state.commit();
    return 0;
}

} // namespace korvane::cli
