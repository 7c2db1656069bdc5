#pragma once

#include <QStringList>

namespace korvane::pages {

// The hints of a record navigator's buttons in the window's language, one a button in the order of
// ui::NavigateButton; a navigator that shows no hints still gives them to a screen reader.
QStringList navigatorHints();

} // namespace korvane::pages
