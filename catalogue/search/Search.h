#pragma once

#include "catalogue/db/Schema.h"
#include "catalogue/search/MisreadReading.h"

#include <QList>
#include <QString>

namespace korvane::search {

// A condition every row a search finds also meets: its column matches the LIKE pattern, as the
// search's own column matches its pattern (ASCII letters without case, % and _ as wildcards).
struct ColumnPattern
{
    QString column;
    QString pattern;

    friend bool operator==(const ColumnPattern&, const ColumnPattern&) = default;
};

// A search of one column for a piece of its text, its rows narrowed by further conditions. It
// travels as this value to whatever answers it, the table's snapshot in memory or the engine's
// statements, which SearchStatements builds from it, as it builds the statement text the search
// is shown as; it is never written as SQL to be read back.
class Search
{
public:
    // column: as the table's schema names it. text: as typed; % and _ keep their LIKE meaning.
    // options: how the text may have been misread (plain, the default, reads it as typed).
    // narrowing: further conditions, each of a column of the same table.
    Search(QString column, QString text, MisreadOptions options = {}, QList<ColumnPattern> narrowing = {});

    const QString& column() const { return m_column; }
    const QString& text() const { return m_text; }
    const MisreadOptions& options() const { return m_options; }
    bool isPlain() const { return m_options == MisreadOptions {}; }
    // The misread options read the text only, never these.
    const QList<ColumnPattern>& narrowing() const { return m_narrowing; }
    bool isNarrowed() const { return !m_narrowing.isEmpty(); }

    // "%" + text + "%": the column contains the text anywhere.
    QString pattern() const;

    // The same search, its rows also matching the pattern in the column.
    Search narrowedTo(const QString& column, const QString& pattern) const;

    friend bool operator==(const Search&, const Search&) = default;

private:
    QString m_column;
    QString m_text;
    MisreadOptions m_options;
    QList<ColumnPattern> m_narrowing;
};

// The lookup's search of the component table: a piece of the type or of the marking code.
Search componentSearch(db::ComponentColumn column, const QString& text, MisreadOptions options = {});
// The search's rows whose column also contains the text, as the search's own column contains its
// text: a search of the type and the code at once.
Search alsoContaining(const Search& search, db::ComponentColumn column, const QString& text);
// The search's rows whose package the pattern matches, compared as the search compares: the
// pattern as given, without a % put around it.
Search narrowedToPackage(const Search& search, const QString& pattern);

} // namespace korvane::search
