#pragma once

class QWidget;

namespace korvane::app {

// Where the user left a window, kept between runs in the user's settings (the XDG config folder).

// Puts the window where it was last closed when that place still lies wholly on the screens
// there are now; otherwise centres it on the primary screen. Call before the window shows.
void restorePosition(QWidget& window);

// Notes where the window stands, frame and all.
void savePosition(const QWidget& window);

} // namespace korvane::app
