#pragma once

#include <QValidator>

class QLineEdit;

namespace korvane::ui {

// An edit box's limit in characters as the tables count them (code points): a line edit's own
// maximum length counts UTF-16 units, so that a character outside the Basic Multilingual Plane
// (an emoji, a rare CJK ideograph) would count twice. Typing or pasting past the limit is refused.
// Text the program sets is not checked, so that a longer stored value or pick-list entry shows
// whole, to be refused by its field with a message rather than cut unseen; such a text may still
// be shortened.
class CharacterLimit : public QValidator
{
    Q_OBJECT

public:
    // The limit for the line, owned by it; 0 or less: no limit.
    static CharacterLimit* apply(QLineEdit& line, int maximum);

    int maximum() const { return m_maximum; }
    State validate(QString& input, int& position) const override;

private:
    CharacterLimit(int maximum, QLineEdit& line);

    int m_maximum;
    qsizetype m_shown = 0; // characters of the line's text now
};

} // namespace korvane::ui
