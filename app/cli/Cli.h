#pragma once

#include <QStringList>
#include <cstdio>

namespace korvane::cli {

// korvane-cli: the window's commands for scripts and batch work. Returns the exit status.
int run(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace korvane::cli
