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

#include <QCoreApplication>

namespace korvane::cli {

using commandline::UsageError;

// Only the search's own rows are read: the whole table's order is not needed to print them.
int search(const Request& request)
{
    const bool byType = request.parser.isSet(typeOption);
    if (byType && request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 只能给出 --type 和 --code 中的一个"));
    if (!byType && !request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 需要 --type TEXT 或 --code TEXT"));
    takesNoArguments(request);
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
    print(out, rowText(values));
    if (showMatch) {
        // The readings' rows in their groups, as the window lists them.
        query.open();
        QString chunk;
        query.forEachListedRow([&](db::Statement& row, const dataset::RowEntry& listed) {
            for (int i = 0; i < query.fieldCount(); ++i)
                values[std::size_t(i)] = maintenance::fileValue(row, i);
            values.back() = search::matchGroupName(dataset::QueryDataset::matchGroup(listed));
            chunk += rowText(values);
            if (chunk.size() > 1 << 16) {
                print(out, chunk);
                chunk.clear();
            }
        });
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
