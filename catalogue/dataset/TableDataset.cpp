#include "catalogue/dataset/TableDataset.h"

#include "catalogue/dataset/SnapshotSearch.h"
#include "catalogue/db/Database.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/MisreadMatcher.h"
#include "catalogue/search/Search.h"

#include <string_view>

namespace korvane::dataset {

TableDataset::TableDataset(db::Connection& connection, const db::TableDef& table, const QString& indexFieldNames,
    const QStringList& lookupFields, QObject* parent)
    : Dataset(
        connection, table,
        [&] {
            QStringList keys = splitFieldNames(indexFieldNames);
            for (const QString& field : lookupFields)
                if (!keys.contains(field, Qt::CaseInsensitive))
                    keys << field;
            return keys;
        }(),
        parent)
    , m_indexFieldNames(indexFieldNames)
{ }

void TableDataset::readOrder(RowOrder& into)
{
    const QStringList keys = keyFields();
    const db::Dialect& sql = connection().sql();
    // Byte order whatever collation the columns declare, ties by the other key columns and the
    // rowid: Locate's binary search relies on it, and searches list their rows in it too.
    const QString order = keys.isEmpty() ? QString() : sql.keyOrder(keys);
    // The keys are read once from end to end: pages kept in the cache would only add to what the
    // snapshot holds.
    const auto tuning = connection().tuneFor(1, 0);
    // Streamed: a server's rows are taken as they come, not held whole beside the snapshot.
    db::Statement query = connection().prepareStreamed(
        QStringLiteral("SELECT %1%2%3 FROM %4%5")
            .arg(sql.rowid(), keys.isEmpty() ? QString() : QStringLiteral(", "), keys.join(QStringLiteral(", ")),
                table().name, order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
    std::vector<std::string_view> key(std::size_t(keys.size()));
    while (query.step()) {
        std::uint32_t nulls = 0;
        for (int i = 0; i < keys.size(); ++i) {
            int length = 0;
            const char* data = query.utf8(i + 1, &length);
            key[std::size_t(i)] = data ? std::string_view(data, std::size_t(length)) : std::string_view();
            if (query.isNull(i + 1))
                nulls |= RowList::nullKey(i);
        }
        into.add(query.int64(0), key, nulls);
    }
}

std::optional<search::FoundRows> TableDataset::searchRows(const search::Search& search)
{
    const int keyColumn = int(keyFields().indexOf(search.column(), 0));
    if (keyColumn < 0 || isEditing() || !snapshotIsCurrent())
        return std::nullopt;
    const SnapshotSearch snapshot(rows(), keyIndex());
    if (!search.isPlain())
        return snapshot.rowids(keyColumn, search::MisreadMatcher(search.text(), search.options()));
    search::FoundRows found;
    found[search::MatchGroup::Exact] = snapshot.rowids(keyColumn, search::LikeMatcher(search.pattern()));
    return found;
}

void TableDataset::reread()
{
    checkBrowseMode();
    if (!snapshotIsCurrent()) {
        close();
        open();
        return;
    }
    reorderInMemory();
}

} // namespace korvane::dataset
