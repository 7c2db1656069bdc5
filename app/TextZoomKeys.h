#pragma once

class QWidget;
namespace korvane::ui {
class TextZoom;
}

namespace korvane::app {

// Ctrl++ (or Ctrl+=), Ctrl+- and Ctrl+0, wherever the focus is in the window, make the text of the
// data larger, smaller and normal again; the size is kept between runs, beside the window's place.
void wireTextZoom(QWidget& window, ui::TextZoom& zoom);

} // namespace korvane::app
