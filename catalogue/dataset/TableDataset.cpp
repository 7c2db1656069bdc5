#include "catalogue/dataset/TableDataset.h"

#include "catalogue/dataset/SnapshotNarrowing.h"
#include "catalogue/dataset/SnapshotSearch.h"
#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/Database.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/MisreadMatcher.h"
#include "catalogue/search/Search.h"

#include <algorithm>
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

namespace {

// The rowids of the table in the order of its key columns, each with its keys.
void readKeyOrder(db::Connection& connection, const db::TableDef& table, const QStringList& keys, RowOrder& into)
{
    const db::Dialect& sql = connection.sql();
    // Byte order whatever collation the columns declare, ties by the other key columns and the
    // rowid: Locate's binary search relies on it, and searches list their rows in it too.
    const QString order = keys.isEmpty() ? QString() : sql.keyOrder(keys);
    // The keys are read once from end to end: pages kept in the cache would only add to what the
    // snapshot holds.
    const auto tuning = connection.tuneFor(1, 0);
    // Streamed: a server's rows are taken as they come, not held whole beside the snapshot.
    db::Statement query = connection.prepareStreamed(
        QStringLiteral("SELECT %1%2%3 FROM %4%5")
            .arg(sql.rowid(), keys.isEmpty() ? QString() : QStringLiteral(", "), keys.join(QStringLiteral(", ")),
                table.name, order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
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

} // namespace

void TableDataset::readOrder(RowOrder& into)
{
    // A column held beside the snapshot stands for the state it was read in; reading the order
    // again is where a change the counts of changes did not see is caught up with.
    m_held.reset();
    readKeyOrder(connection(), table(), keyFields(), into);
}

std::function<RowOrder(db::Connection&)> TableDataset::orderReader() const
{
    return [&table = table(), keys = keyFields()](db::Connection& connection) {
        RowOrder order(int(keys.size()));
        db::ConsistentRead snapshot(connection);
        readKeyOrder(connection, table, keys, order);
        snapshot.commit();
        return order;
    };
}

std::optional<int> TableDataset::snapshotKey(const search::Search& search)
{
    const int keyColumn = int(keyFields().indexOf(search.column(), 0));
    if (keyColumn < 0 || isEditing() || !snapshotIsCurrent())
        return std::nullopt;
    return keyColumn;
}

bool TableDataset::addEveryRowFound(const search::Search& search, RowOrder& into, std::uint32_t flags)
{
    if (!search.isPlain() || !search.narrowing().empty() || !search::LikeMatcher(search.pattern()).matchesEveryText())
        return false;
    const std::optional<int> keyColumn = snapshotKey(search);
    return keyColumn && SnapshotSearch(rows(), keyIndex()).addEveryRow(*keyColumn, into, flags);
}

std::optional<search::FoundRows> TableDataset::searchRows(const search::Search& search)
{
    const std::optional<int> key = snapshotKey(search);
    if (!key)
        return std::nullopt;
    const int keyColumn = *key;
    SnapshotNarrowing narrowing;
    for (const search::ColumnPattern& condition : search.narrowing()) {
        if (const int key = int(keyFields().indexOf(condition.column, 0)); key >= 0) {
            narrowing.addKey(key, condition.pattern);
        } else if (const ColumnSnapshot* column = heldColumn(condition.column)) {
            narrowing.addColumn(*column, condition.pattern);
        } else {
            return std::nullopt;
        }
    }
    const SnapshotSearch snapshot(rows(), keyIndex());
    if (!search.isPlain())
        return snapshot.rowids(keyColumn, search::MisreadMatcher(search.text(), search.options()), narrowing);
    search::FoundRows found;
    found[search::MatchGroup::Exact] = snapshot.rowids(keyColumn, search::LikeMatcher(search.pattern()), narrowing);
    return found;
}

const ColumnSnapshot* TableDataset::heldColumn(const QString& name)
{
    const auto field = std::find_if(table().fields.begin(), table().fields.end(),
        [&](const db::FieldDef& candidate) { return candidate.name == name; });
    if (field == table().fields.end() || field->kind != db::FieldKind::WideString)
        return nullptr;
    db::Connection& engine = connection();
    // Read in the state the snapshot is current in, as the search's statement would be.
    db::ConsistentRead state(engine);
    if (!snapshotIsCurrent())
        return nullptr;
    const std::int64_t version = engine.dataVersion();
    const std::uint64_t writes = engine.writeCount(table().name);
    if (!m_held || m_held->values->column() != name || m_held->dataVersion != version || m_held->writes != writes)
        m_held = HeldColumn {std::make_unique<ColumnSnapshot>(engine, table(), name), version, writes};
    state.commit();
    return m_held->values.get();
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
