#pragma once

#include <QString>

namespace korvane::app {

// Whether the window takes a file for an exchange file, as the desktop's type of exchange files
// (data/org.korvane.Korvane.xml) does: its name ends in .ktz, in either case, or it begins as ADO
// writes one, with the rowset schema's namespace near its start (in UTF-8 or UTF-16LE). A file
// dropped and one the program is started with are judged alike.
bool isExchangeFile(const QString& path);

} // namespace korvane::app
