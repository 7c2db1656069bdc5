#include "app/cli/Cli.h"
#include "app/commandline/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // From argv rather than application.arguments(), which loses the bytes of a file name that
    // is not UTF-8.
    QStringList arguments = korvane::commandline::arguments(argc, argv);
    arguments.removeFirst();
    return korvane::cli::closeOutput(korvane::cli::run(arguments));
}
