/*
 * Runs the misread statement and groups the ids of its rows with a MisreadMatcher built from the
 * same search. Within a group the ids keep the order in which the statement delivers them.
 */
#include "catalogue/search/MisreadRows.h"

#include "catalogue/db/Database.h"
#include "catalogue/search/MisreadMatcher.h"
#include "catalogue/search/SearchStatements.h"

#include <string_view>

namespace korvane::search {

FoundRows engineMisreadRows(db::Connection& connection, const SearchStatements& statements)
{
    const BoundStatement statement = statements.misread();
    db::Statement query(connection, statement.sql);
    statement.bindTo(query);
    const Search& search = statements.search();
    const MisreadMatcher matcher(search.text(), search.options());
    FoundRows found;
    while (query.step()) {
        int length = 0;
        const char* text = query.utf8(1, &length);
        // Column 0 is read as the id and column 1 as the text; a null text belongs to no group.
        if (!text)
            continue;
        const MatchGroup group = matcher.classify(std::string_view(text, std::size_t(length)));
        if (group != MatchGroup::None)
            found[group].push_back(query.int64(0));
    }
    return found;
}

} // namespace korvane::search
