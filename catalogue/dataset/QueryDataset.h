#pragma once

#include "catalogue/dataset/Dataset.h"
#include "catalogue/dataset/TableDataset.h"
#include "catalogue/search/FoundRows.h"
#include "catalogue/search/Search.h"
#include "catalogue/search/SearchStatements.h"

#include <QPointer>
#include <optional>

namespace korvane::dataset {

// A dataset over the rows of the table that a search finds, or over every row of it while no
// search is set. Edits in it reach that table.
class QueryDataset : public Dataset
{
    Q_OBJECT

public:
    QueryDataset(db::Connection& connection, const db::TableDef& table, QObject* parent = nullptr);

    // The statement the rows stand for: the search's as it is shown (SearchStatements::shown),
    // else the stored text that reads every row, "select * from component".
    QString sql() const;
    std::optional<search::Search> search() const;
    // Both need the dataset closed. A search names a column of the table. With misread options
    // its rows are listed group by group (MatchGroup: exact, similar, rotated), each group in the
    // order a plain search lists its rows; sql() stays the plain search's statement.
    void setSearch(const search::Search& wanted);
    void clearSearch();

    // A search of the table's key columns may be answered from this table's snapshot.
    void setSearchSource(TableDataset* table) { m_searchSource = table; }

    // The group the search found a listed row in (rows(), or a row forEachListedRow gives): a
    // plain search's rows are exact; a row posted since the open, or listed without a search, is
    // in none.
    static search::MatchGroup matchGroup(const RowEntry& row);

    // Keeps no keys of its own: the search source's, while it still lists the row.
    std::optional<QVariantList> listedKey(std::int64_t rowid) const override;

protected:
    void readOrder(RowOrder& into) override;

private:
    void requireClosed() const;

    // The search set, with the statements that show and run it.
    std::optional<search::SearchStatements> m_search;
    QPointer<TableDataset> m_searchSource;
};

} // namespace korvane::dataset
