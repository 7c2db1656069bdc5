/*
 * Turns one search into the text the grid shows and into SELECT statements whose patterns travel
 * as bound parameters, never inside the SQL. rowids() goes through rows(), and rows() and
 * misread() both leave the table and the key order to select().
 */
#include "catalogue/search/SearchStatements.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "catalogue/search/MisreadExpansion.h"

#include <set>
#include <utility>

namespace korvane::search {

SearchStatements::SearchStatements(Search search, const db::Dialect& sql, const db::TableDef& table)
    : m_search(std::move(search))
    , m_sql(&sql)
    , m_table(&table)
{ }

QString SearchStatements::shown() const
{
    // The literal can only match, never change the statement.
    QString literal = m_search.pattern();
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    // One arg() call fills all three places, so a literal such as %1%, from the text 1, goes in as
    // it stands.
    return QStringLiteral("Select * From %1 where %2 Like'%3'")
        .arg(m_table->name.toLower(), m_search.column(), literal);
}

BoundStatement SearchStatements::rowids(ColumnBlobs blobs) const
{
    return rows(m_sql->rowid(), blobs);
}

BoundStatement SearchStatements::rows(const QString& columns, ColumnBlobs blobs) const
{
    const QString& column = m_search.column();
    return {select(columns, {blobs == ColumnBlobs::None ? m_sql->likeText(column) : m_sql->like(column)}),
        {m_search.pattern()}};
}

BoundStatement SearchStatements::misread() const
{
    const QString& column = m_search.column();
    const MisreadExpansion expansion = expandMisread(m_search.text(), m_search.options());
    QStringList conditions;
    QStringList patterns;
    // A pattern two readings share (the rotated reading of SOS is SOS) is matched once.
    std::set<std::pair<QString, QString>> added;
    // Conditions and patterns grow in step, as the nth pattern is bound to the nth condition; a
    // duplicate has to skip both.
    const auto add = [&](const QString& expression, const QString& pattern) {
        if (!added.emplace(expression, pattern).second)
            return;
        conditions << m_sql->like(expression);
        patterns << pattern;
    };
    const auto addReading = [&](const ReadingExpansion& reading) {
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
    // Joined to the same OR, so a row that matches both readings is listed once.
    if (expansion.rotated)
        addReading(*expansion.rotated);
    return {select(m_sql->rowid() + QStringLiteral(", ") + column, conditions), patterns};
}

QString SearchStatements::select(const QString& columns, const QStringList& conditions) const
{
    // Needs at least one condition, or nothing would stand between WHERE and ORDER BY; misread()
    // meets this by always adding the similar or the plain reading.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
        .arg(columns, m_table->name, conditions.join(QStringLiteral(" OR ")),
            m_sql->keyOrder(db::indexColumnList(*m_table)));
}

} // namespace korvane::search
