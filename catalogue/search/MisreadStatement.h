#pragma once

#include "catalogue/search/FoundRows.h"
#include "catalogue/search/MisreadExpansion.h"

#include <QString>
#include <QStringList>

namespace korvane::db {
class Connection;
class Dialect;
} // namespace korvane::db

namespace korvane::search {

class Search;

// A search with misread options as an engine runs it: one statement for the rows of every
// reading together, each reading as its LIKE patterns or, past maxLikePatterns, as its canonical
// form; each row with its column's text, in the order of the keys and then the rowid.
struct MisreadStatement
{
    QString sql; // SELECT rowid, column FROM table WHERE ... ORDER BY keys, rowid
    QStringList patterns; // bound in this order, as the plain search binds its one
};

MisreadStatement misreadStatement(const db::Dialect& sql, const QString& table, const QString& column,
    const QStringList& keys, const MisreadExpansion& expansion);

// Runs a search's statement and puts each row in its group by the search's MisreadMatcher, the
// one the snapshot's answer uses, so both answers group alike; the matcher also leaves out what a
// canonical form wider than its reading found besides.
FoundRows engineMisreadRows(
    db::Connection& connection, const QString& table, const Search& search, const QStringList& keys);

} // namespace korvane::search
