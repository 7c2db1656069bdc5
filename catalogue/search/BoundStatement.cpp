/*
 * Gives a prepared statement its texts in list order: text 0 goes to parameter 1.
 */
#include "catalogue/search/BoundStatement.h"

#include "catalogue/db/Database.h"

namespace korvane::search {

void BoundStatement::bindTo(db::Statement& statement) const
{
    for (int i = 0; i < parameters.size(); ++i)
        statement.bindText(i + 1, parameters[i]);
}

} // namespace korvane::search
