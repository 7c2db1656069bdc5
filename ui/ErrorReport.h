#pragma once

#include "catalogue/Error.h"
#include "ui/Dialogs.h"

#include <QString>
#include <QWidget>
#include <exception>

namespace korvane::ui {

// The application's default error report: a message box with the error's text. The handler that
// raised the error has stopped where it arose; the program goes on.
void reportError(QWidget* parent, const std::exception& error);

// Returns false when the handler stopped on an error (which has been reported).
template <typename Handler> bool runGuarded(QWidget* parent, Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        reportError(parent, error);
        return false;
    }
}

} // namespace korvane::ui
