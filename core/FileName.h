#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes. Qt reads them as UTF-8 and turns every byte that is not into U+FFFD,
// which names another file (QFile::encodeName cannot give the bytes back). These keep each such
// byte as the lone surrogate U+DC80 + (byte - 0x80), as Python's surrogateescape does, so that
// a name read from the command line or the file system comes back byte for byte; names that
// are UTF-8 are the QString Qt makes of them.
namespace korvane {

QString fileNameFromBytes(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& name);
// Whether Qt's own file classes, which encode with QFile::encodeName, reach the file the name
// stands for.
bool qtCanOpen(const QString& name);
// The text for a message: each byte kept as above is shown as \xe9.
QString readableNames(const QString& text);

// The name made absolute against the current directory and cleaned, as
// QFileInfo::absoluteFilePath() makes it but without losing the bytes kept above (QFileInfo
// takes the name through QFile::encodeName). Links are not followed.
QString absoluteFileName(const QString& name);
// A name as messages show it: each control character as \t, \n, \r or its UTF-8 bytes as \x1b,
// as a name that starts a line of its own or reaches a terminal as a command would mislead.
QString controlsEscaped(const QString& name);
// The name as messages show it: absolute, with the system's separators, its control characters
// escaped.
QString shownFileName(const QString& name);
// The absolute name of the folder that holds the file.
QString folderOf(const QString& name);

} // namespace korvane
