#pragma once

#include "maintenance/exchange/Recordset.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <vector>

// What korvane-cli writes: output, where a write that fails fails the command (and a reader that
// went away ends it quietly, as other tools end), and messages and progress on stderr.
namespace korvane::cli {

// The file behind a stream, for messages: its path when it has one.
QString outputName(std::FILE* stream);

// Whether the reader at the other end of the stream went away (the end of a pipe that head
// closed, say).
bool readerLeft(std::FILE* stream);

// Ends the program as a Unix tool ends when the reader of its output goes away: by SIGPIPE,
// saying nothing, also where the signal was ignored or held and the write failed instead.
[[noreturn]] void endAsAClosedPipeEnds();

// What a failed write of a command's output adds to its reason.
QString incomplete();

// Output, where a failed write fails the command.
void print(std::FILE* out, const QString& text);

// The bytes gathered, written out or the command fails; the buffer keeps its room for more.
void writeOut(std::FILE* out, QByteArray& bytes);

// What is buffered reaches the file, or the command fails.
void flush(std::FILE* out, const QString& consequence);

// The report of a command that changed the catalogue: when it cannot be written, the user still
// learns that the change was made.
void reportDone(std::FILE* out, const QString& text);

// Messages and progress on stderr: nothing is left to tell a failure there to. A file name that is
// not UTF-8 shows its bytes as \xe9.
void tell(std::FILE* err, const QString& text);

// A row as the commands print it: its values shown, tab-separated, and a newline.
QString rowText(const std::vector<exchange::Value>& values);

} // namespace korvane::cli
