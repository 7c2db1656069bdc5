#pragma once

#include "catalogue/search/BoundStatement.h"
#include "catalogue/search/ColumnBlobs.h"
#include "catalogue/search/Search.h"

#include <QString>

namespace korvane::db {
class Dialect;
struct TableDef;
} // namespace korvane::db

namespace korvane::search {

// Every statement of one search of a table on one engine, built from the search as data: the text
// the search is shown as and the statements that run it. The window's query and korvane-cli both
// ask this one builder, so what they run cannot drift apart. Each statement lists its rows in
// the table's key order: each key column byte by byte, then the rowid.
class SearchStatements
{
public:
    // table: the table the search's column is of; both it and the dialect outlive this.
    SearchStatements(Search search, const db::Dialect& sql, const db::TableDef& table);

    const Search& search() const { return m_search; }

    // What the grid shows the search as, never run: "Select * From component where E_TYPE Like"
    // followed directly by the pattern as an SQL string literal, its quotes doubled, e.g.
    // '%O''N%'. The misread options leave it as it is.
    QString shown() const;
    // The rowid of each row whose column matches the search's pattern, bound as the one parameter.
    // blobs: what lookForBlobs found in the column; without blobs the engine's LIKE takes the values
    // as they stand, without a cast of each. The misread options are left out.
    BoundStatement rowids(ColumnBlobs blobs) const;
    // The same rows, the given SELECT list of each.
    BoundStatement rows(const QString& columns, ColumnBlobs blobs) const;
    // The search with its misread options: one statement for the rows of every reading together,
    // each reading as its LIKE patterns or, past maxLikePatterns, as its canonical form; the rowid
    // and the column's text of each row.
    BoundStatement misread() const;

private:
    // The given SELECT list of the rows that match any of the conditions, in the key order.
    QString select(const QString& columns, const QStringList& conditions) const;

    Search m_search;
    const db::Dialect* m_sql;
    const db::TableDef* m_table;
};

} // namespace korvane::search
