#pragma once

#include <QString>

namespace korvane::catalogue {

// The statement of a search for a piece of a type (byType) or of a marking code. The text goes
// in as a string literal with its quotes doubled: it can only match, never change the statement.
inline QString searchStatement(const QString& text, bool byType)
{
    QString literal = QLatin1Char('%') + text + QLatin1Char('%');
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString prefix = byType ? QStringLiteral("Select * From component where E_TYPE Like")
                                  : QStringLiteral("Select * From component where E_MARKING Like");
    return prefix + QLatin1Char('\'') + literal + QLatin1Char('\'');
}

} // namespace korvane::catalogue
