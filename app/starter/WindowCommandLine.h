#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The window's command line: korvane [--desktop] [--db CATALOGUE] [FILE.ktz] [-h|--help] [-v|--version].
namespace korvane::starter {

struct WindowCommandLine
{
    bool help = false;
    bool version = false;
    bool desktop = false;
    std::optional<QString> database; // --db
    QString file; // an exchange file to offer for import (the desktop opens one so); empty: none
};

// arguments: the program's name first, after Qt has taken its own options (-platform, -style).
// Throws commandline::UsageError.
WindowCommandLine parseWindowCommandLine(const QStringList& arguments);

// Whether the arguments ask only for the usage or the version (-h, --help, -v, --version before
// any "--"), which are answered before the window system is reached: a terminal without a
// display has none. Qt's own options are still among these arguments, so nothing else is judged.
struct InformationAsked
{
    bool help = false;
    bool version = false;
};
InformationAsked informationAsked(const QStringList& arguments);

// The whole command line judged before the window system is reached, so that a terminal without
// a display is told every fault too: Qt's own options (-platform NAME, --style NAME), which Qt
// takes with one dash or two, are passed over, and the rest is judged as parseWindowCommandLine
// will judge it once Qt has taken its own. Throws commandline::UsageError.
void judgeBeforeTheWindowSystem(const QStringList& arguments);

// What --help prints.
QString windowUsage();

} // namespace korvane::starter
