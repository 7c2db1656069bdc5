#pragma once

#include "app/cli/Cli.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace korvane::testing {

struct CliRun
{
    int status = 0;
    QString out;
    QString err;
};

// Runs the command line as the program does, in this process, with its output caught.
inline CliRun runCliHere(const QStringList& arguments)
{
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    CliRun run;
    run.status = korvane::cli::run(arguments, out, err);
    std::fclose(out);
    std::fclose(err);
    run.out = QString::fromUtf8(outText, qsizetype(outSize));
    run.err = QString::fromUtf8(errText, qsizetype(errSize));
    std::free(outText);
    std::free(errText);
    return run;
}

} // namespace korvane::testing
