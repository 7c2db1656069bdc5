#pragma once

#include "catalogue/search/MisreadReading.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::search {

// The most plain LIKE patterns a reading is written as for an engine. Each pattern is one more
// LIKE for every row, while the canonical form costs a few replace() a row whatever the
// reading: on SQLite 16 patterns take two thirds of the canonical form's time and 64 twice it,
// so past 32 (a code of two characters of classes of four and one of two) the canonical form
// runs instead.
inline constexpr qsizetype maxLikePatterns = 32;

// Plain LIKE patterns, each as the plain search binds its one ("%" + text + "%"), whose union
// the reading matches; the first is the reading written with the first choice of each character
// (for the plain and similar readings: the text as typed). Empty when it would take more than
// limit.
QStringList likePatterns(const Reading& reading, qsizetype limit = maxLikePatterns);

// One LIKE for a reading of any length that SQLite and PostgreSQL evaluate alike: in the column,
// each character that the reading lets stand for others is replaced by one of them (nested
// replace(), which both engines have, applied to the column before it is folded and compared as
// the plain search compares it), and the pattern is the reading written with that one.
struct CanonicalForm
{
    // In the order applied; each replaces one character (UTF-8) by another.
    std::vector<std::pair<QString, QString>> replacements;
    // Bound as the plain search binds its pattern.
    QString pattern;
    // False when a character of the reading stands for only some of the characters replaced by
    // one (with the rotated reading, N beside U or V: N is N or u, U only n): the rows found are
    // then more than the reading's, and a MisreadMatcher over their keys keeps the reading's.
    bool exact = true;

    // The expression to compare in place of the column, e.g. "replace(replace(E_MARKING, 'S', '5'), 's', '5')".
    QString expression(const QString& column) const;
};

CanonicalForm canonicalForm(const Reading& reading);

// A reading as an engine runs it: the plain patterns while there are few, else the canonical form.
struct ReadingExpansion
{
    QStringList likePatterns; // empty past maxLikePatterns
    CanonicalForm canonical;
};

// What an engine runs for a search with options. A row is exact when its column is LIKE the
// plain pattern; similar when not, but the similar expansion finds it; rotated when neither,
// but the rotated expansion finds it.
struct MisreadExpansion
{
    QString plainPattern; // "%" + text + "%", as the plain search binds it
    std::optional<ReadingExpansion> similar; // with similar: the exact and similar rows together
    std::optional<ReadingExpansion> rotated; // with rotated, when the text has a rotated reading
};

MisreadExpansion expandMisread(const QString& text, MisreadOptions options);

} // namespace korvane::search
