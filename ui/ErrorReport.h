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

template <typename Handler>
void runGuarded(QWidget* parent, Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        reportError(parent, error);
    }
}

} // namespace korvane::ui
