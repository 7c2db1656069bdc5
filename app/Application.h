#pragma once

#include <QApplication>
#include <QIcon>

namespace korvane::app {

// Catches what escapes any event handler and shows it in the default error report.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Chinese texts in the window ask for Windows font names; map them to fonts that are here.
    static void installFontSubstitutes();

    // The installed icon of the desktop entry, which every window of the program carries.
    static QIcon programIcon();
};

} // namespace korvane::app
