#pragma once

#include "catalogue/dataset/ColumnSnapshot.h"
#include "catalogue/dataset/Dataset.h"
#include "catalogue/search/FoundRows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::search {
class Search;
}

namespace korvane::dataset {

// A dataset over a whole table in the order of its index fields.
class TableDataset : public Dataset
{
    Q_OBJECT

public:
    // indexFieldNames gives the order; lookupFields the further columns Locate finds quickly.
    TableDataset(db::Connection& connection, const db::TableDef& table, const QString& indexFieldNames,
        const QStringList& lookupFields, QObject* parent = nullptr);

    const QString& indexFieldNames() const { return m_indexFieldNames; }

    // The rows a search of a key column finds, answered from the snapshot in the order the
    // engine gives them for the same search (SnapshotSearch), a search with misread options by
    // its MisreadMatcher; nothing when the snapshot cannot stand for the table, or the column is
    // not a key. Its narrowing is matched in the keys, or in a column of short texts read beside
    // the snapshot at the first search that narrows by it (ColumnSnapshot) and kept while nobody
    // changes the table.
    std::optional<search::FoundRows> searchRows(const search::Search& search);
    // A plain search whose pattern matches every text, without narrowing, answered by adding
    // the snapshot's rows whose key is not null to into with flags; false when it cannot be.
    bool addEveryRowFound(const search::Search& search, RowOrder& into, std::uint32_t flags);

    // Close and open: the table as it now is, first row current. Without changes by others since
    // the open, the snapshot is put in order in memory instead of read again.
    void reread();

    // The order as the dataset reads it, read through another connection to the same catalogue:
    // the function may run on another thread while the dataset goes on, for takeOrder().
    std::function<RowOrder(db::Connection& connection)> orderReader() const;

protected:
    void readOrder(RowOrder& into) override;
    bool listsWholeTable() const override { return true; }

private:
    // The searched column's place among the keys while the snapshot can answer a search of it,
    // else nothing.
    std::optional<int> snapshotKey(const search::Search& search);
    // The column as the table now holds it, read now unless it is held already; nothing when it
    // is no column of short texts. Only while the snapshot is current.
    const ColumnSnapshot* heldColumn(const QString& name);

    QString m_indexFieldNames;
    // The column read last beside the snapshot, and the state of the table it was read in.
    struct HeldColumn
    {
        std::unique_ptr<ColumnSnapshot> values;
        std::int64_t dataVersion = 0;
        std::uint64_t writes = 0;
    };
    std::optional<HeldColumn> m_held;
};

} // namespace korvane::dataset
