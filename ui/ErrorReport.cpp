/*
 * Shows an exception in an error box, using an Error's own message and otherwise what() in the
 * local encoding.
 */
#include "ui/ErrorReport.h"

namespace korvane::ui {

void reportError(QWidget* parent, const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        Dialogs::message(parent, own->message(), MessageKind::Error);
    else
        Dialogs::message(parent, QString::fromLocal8Bit(error.what()), MessageKind::Error);
}

} // namespace korvane::ui
