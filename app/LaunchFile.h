#pragma once

#include <QString>
#include <QStringList>

namespace korvane::app {

class TMainForm;

// The file the program was started with (korvane FILE.ktz, as the desktop opens an exchange file):
// the first argument that is neither an option nor an option's value; empty when there is none.
QString fileOfArguments(const QStringList& arguments);

// Once the window is up, offers to import the file the program was started with, if any.
void offerFileOfArguments(TMainForm& window, const QStringList& arguments);

} // namespace korvane::app
