/*
 * Keeps one column search as plain values and wraps its text in % on request: O_1 gives %O_1%,
 * whose _ still takes any character.
 */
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

Search componentSearch(db::ComponentColumn column, const QString& text, MisreadOptions options)
{
    return Search(db::componentField(column).name, text, options);
}

} // namespace korvane::search
