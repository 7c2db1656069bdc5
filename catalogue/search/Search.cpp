#include "catalogue/search/Search.h"

namespace korvane::search {

Search::Search(QString column, QString text, MisreadOptions options)
    : m_column(std::move(column))
    , m_text(std::move(text))
    , m_options(options)
{ }

QString Search::pattern() const
{
    return QLatin1Char('%') + m_text + QLatin1Char('%');
}

QString Search::statement(const db::TableDef& table) const
{
    // The literal can only match, never change the statement.
    QString literal = pattern();
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Select * From %1 where %2 Like'%3'").arg(table.name.toLower(), m_column, literal);
}

Search componentSearch(db::ComponentColumn column, const QString& text)
{
    return Search(db::componentField(column).name, text);
}

} // namespace korvane::search
