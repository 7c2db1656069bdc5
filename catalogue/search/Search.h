#pragma once

#include "catalogue/db/Schema.h"
#include "catalogue/search/MisreadReading.h"

#include <QString>

namespace korvane::search {

// A search of one column for a piece of its text. It travels as this value to whatever answers
// it, the table's snapshot in memory or the engine's statements, which SearchStatements builds
// from it, as it builds the statement text the search is shown as; it is never written as SQL
// to be read back.
class Search
{
public:
    // column: as the table's schema names it. text: as typed; % and _ keep their LIKE meaning.
    // options: how the text may have been misread (plain, the default, reads it as typed).
    Search(QString column, QString text, MisreadOptions options = {});

    const QString& column() const { return m_column; }
    const QString& text() const { return m_text; }
    const MisreadOptions& options() const { return m_options; }
    bool isPlain() const { return m_options == MisreadOptions {}; }

    // "%" + text + "%": the column contains the text anywhere.
    QString pattern() const;

    friend bool operator==(const Search&, const Search&) = default;

private:
    QString m_column;
    QString m_text;
    MisreadOptions m_options;
};

// The lookup's search of the component table: a piece of the type or of the marking code.
Search componentSearch(db::ComponentColumn column, const QString& text, MisreadOptions options = {});

} // namespace korvane::search
