#pragma once

#include "catalogue/dataset/Dataset.h"
#include "catalogue/search/FoundRows.h"

#include <cstdint>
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
    // not a key.
    std::optional<search::FoundRows> searchRows(const search::Search& search);

    // Close and open: the table as it now is, first row current. Without changes by others since
    // the open, the snapshot is put in order in memory instead of read again.
    void reread();

protected:
    void readOrder(RowOrder& into) override;
    bool listsWholeTable() const override { return true; }

private:
    QString m_indexFieldNames;
};

} // namespace korvane::dataset
