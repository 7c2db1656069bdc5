#pragma once

#include "core/Error.h"
#include "ui/Dialogs.h"

#include <QObject>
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

// Connects a control's signal to a handler of the window, run under the default error report. As a
// slot does, the handler takes the first of the signal's arguments, as many as it declares.
template <typename Sender, typename Signal, typename Receiver, typename... Args>
QMetaObject::Connection connectGuarded(
    const Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver,
        [receiver, handler](Args... args) { runGuarded(receiver, [&] { (receiver->*handler)(args...); }); });
}

} // namespace korvane::ui
