/*
 * Builds one SELECT that covers all the readings of a search, runs it and groups its rows.
 * misreadStatement joins a condition for each pattern with OR, and engineMisreadRows binds the
 * patterns and lets a MisreadMatcher decide the group, since the result does not tell which
 * condition found a row.
 */
#include "catalogue/search/MisreadStatement.h"

#include "catalogue/db/Database.h"
#include "catalogue/search/MisreadMatcher.h"
#include "catalogue/search/Search.h"

#include <set>
#include <string_view>
#include <utility>

namespace korvane::search {

MisreadStatement misreadStatement(const db::Dialect& sql, const QString& table, const QString& column,
    const QStringList& keys, const MisreadExpansion& expansion)
{
    MisreadStatement statement;
    QStringList conditions;
    // A pattern two readings share (the rotated reading of SOS is SOS) is matched once.
    std::set<std::pair<QString, QString>> added;
    // Condition and pattern are added together, so the two lists stay in step for binding by
    // position. The expression is part of the key because the same pattern over a rewritten column
    // is a different condition.
    const auto add = [&](const QString& expression, const QString& pattern) {
        if (!added.emplace(expression, pattern).second)
            return;
        conditions << sql.like(expression);
        statement.patterns << pattern;
    };
    const auto addReading = [&](const ReadingExpansion& reading) {
        // An empty list means that the reading went past the limit, not that it finds nothing, so
        // the canonical form has to take its place.
        if (reading.likePatterns.isEmpty())
            add(reading.canonical.expression(column), reading.canonical.pattern);
        for (const QString& pattern : reading.likePatterns)
            add(column, pattern);
    };
    // The similar reading's rows hold the exact ones.
    if (expansion.similar)
        addReading(*expansion.similar);
    else
        add(column, expansion.plainPattern);
    if (expansion.rotated)
        addReading(*expansion.rotated);
    // There is at least one condition here, from the similar reading or the plain pattern, so
    // WHERE is never left empty.
    statement.sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %5")
                        .arg(sql.rowid(), column, table, conditions.join(QStringLiteral(" OR ")), sql.keyOrder(keys));
    return statement;
}

FoundRows engineMisreadRows(
    db::Connection& connection, const QString& table, const Search& search, const QStringList& keys)
{
    const MisreadStatement statement = misreadStatement(
        connection.sql(), table, search.column(), keys, expandMisread(search.text(), search.options()));
    db::Statement query(connection, statement.sql);
    // Parameters count from 1, the list from 0.
    for (int i = 0; i < statement.patterns.size(); ++i)
        query.bindText(i + 1, statement.patterns[i]);
    const MisreadMatcher matcher(search.text(), search.options());
    FoundRows found;
    while (query.step()) {
        int length = 0;
        const char* text = query.utf8(1, &length);
        if (!text)
            continue;
        const MatchGroup group = matcher.classify(std::string_view(text, std::size_t(length)));
        if (group != MatchGroup::None)
            found[group].push_back(query.int64(0));
    }
    return found;
}

} // namespace korvane::search
