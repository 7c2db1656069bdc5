#pragma once

#include "catalogue/search/FoundRows.h"

namespace korvane::db {
class Connection;
} // namespace korvane::db

namespace korvane::search {

class SearchStatements;

// Runs a search's misread statement and puts each row in its group by the search's
// MisreadMatcher, the one the snapshot's answer uses, so both answers group alike; the matcher
// also leaves out what a canonical form wider than its reading found besides.
FoundRows engineMisreadRows(db::Connection& connection, const SearchStatements& statements);

} // namespace korvane::search
