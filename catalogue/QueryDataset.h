#pragma once

#include "catalogue/Dataset.h"
#include "catalogue/Search.h"
#include "catalogue/TableDataset.h"

#include <QPointer>
#include <optional>

namespace korvane::catalogue {

// A dataset over the rows of the table that a search finds, or over every row of it while no
// search is set. Edits in it reach that table.
class QueryDataset : public Dataset
{
    Q_OBJECT

public:
    QueryDataset(db::Connection& connection, const TableDef& table, QObject* parent = nullptr);

    // The statement the rows stand for: the search's (Search::statement), else the stored text
    // that reads every row, "select * from component".
    QString sql() const;
    const std::optional<Search>& search() const { return m_search; }
    // Both need the dataset closed. A search names a column of the table and reads its text
    // as typed: the misread options are for later.
    void setSearch(const Search& search);
    void clearSearch();

    // A search of the table's key columns may be answered from this table's snapshot.
    void setSearchSource(TableDataset* table) { m_searchSource = table; }

    // Keeps no keys of its own: the search source's, while it still lists the row.
    std::optional<QVariantList> listedKey(std::int64_t rowid) const override;

protected:
    void readOrder(RowOrder& into) override;

private:
    void requireClosed() const;

    std::optional<Search> m_search;
    QPointer<TableDataset> m_searchSource;
};

} // namespace korvane::catalogue
