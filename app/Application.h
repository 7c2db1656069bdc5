#pragma once

#include <QApplication>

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
};

} // namespace korvane::app
