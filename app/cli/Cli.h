#pragma once

#include <QStringList>
#include <cstdio>

namespace korvane::cli {

// korvane-cli: the window's commands for scripts and batch work. Returns the exit status.
int run(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

// Closes the output at the program's end: the last of it may fail only there (on a network file
// system, say), which makes a successful status 1 with the reason on err.
int closeOutput(int status, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace korvane::cli
