/*
 * Refuses edits that would take a line past its limit, remembering its present length so that an
 * overlong text can still shrink.
 */
#include "ui/CharacterLimit.h"

#include "catalogue/dataset/Field.h"

#include <QLineEdit>

namespace korvane::ui {

CharacterLimit* CharacterLimit::apply(QLineEdit& line, int maximum)
{
    auto* limit = new CharacterLimit(maximum, line);
    line.setValidator(limit);
    return limit;
}

CharacterLimit::CharacterLimit(int maximum, QLineEdit& line)
    : QValidator(&line)
    , m_maximum(maximum)
    , m_shown(dataset::characterCount(line.text()))
{
    connect(
        &line, &QLineEdit::textChanged, this, [this](const QString& text) { m_shown = dataset::characterCount(text); });
}

QValidator::State CharacterLimit::validate(QString& input, int&) const
{
    if (m_maximum <= 0)
        return Acceptable;
    const qsizetype characters = dataset::characterCount(input);
    // With a maximum of 10 and 14 characters shown, deleting one passes, as 13 < 14; overtyping
    // one leaves 14 and is refused.
    return characters <= m_maximum || characters < m_shown ? Acceptable : Invalid;
}

} // namespace korvane::ui
