#include "catalogue/search/Search.h"

namespace korvane::search {

namespace {

QString contains(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

} // namespace

Search::Search(QString column, QString text, MisreadOptions options, QList<ColumnPattern> narrowing)
    : m_column(std::move(column))
    , m_text(std::move(text))
    , m_options(options)
    , m_narrowing(std::move(narrowing))
{ }

QString Search::pattern() const
{
    return contains(m_text);
}

Search Search::narrowedTo(const QString& column, const QString& pattern) const
{
    Search narrowed = *this;
    narrowed.m_narrowing.append({column, pattern});
    return narrowed;
}

Search componentSearch(db::ComponentColumn column, const QString& text, MisreadOptions options)
{
    return Search(db::componentField(column).name, text, options);
}

Search alsoContaining(const Search& search, db::ComponentColumn column, const QString& text)
{
    return search.narrowedTo(db::componentField(column).name, contains(text));
}

Search narrowedToPackage(const Search& search, const QString& pattern)
{
    return search.narrowedTo(db::componentField(db::ComponentColumn::Package).name, pattern);
}

} // namespace korvane::search
