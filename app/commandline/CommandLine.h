#pragma once

#include "core/Error.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

// What korvane and korvane-cli share about their command lines.
namespace korvane::commandline {

// A command line that does not say what to do: the program prints the fault in one line and
// how to see its usage, and exits with status 2.
class UsageError : public Error
{
public:
    using Error::Error;
};

// The program's arguments as it was given them, its name first. File names are bytes: one that
// is not UTF-8 keeps them (fileNameFromBytes), where QCoreApplication::arguments() loses them.
QStringList arguments(int argc, char** argv);

// "korvane-cli 0.3.0.57": the program and the FileVersion of its executable's version block.
QString versionLine(const QString& program);

// What a usage error prints on stderr: the fault, then how to see the usage.
QString usageErrorText(const QString& program, const QString& fault);

// Adds the options and parses the arguments (the program's name first) with the parser:
// options anywhere, -- ends them, --name=value and --name value alike. An unknown option, an
// option without its value and a value given to an option that takes none throw UsageError
// naming the argument. An argument that begins with "-" is not taken as a value, so that
// "search --code --help" says the value is missing rather than search for "--help"; such a
// value is written --code=-5.
void parse(QCommandLineParser& parser, const QList<QCommandLineOption>& options, const QStringList& arguments);

// The option's value when it was given once; a second is a usage error.
QString onlyValue(const QCommandLineParser& parser, const QCommandLineOption& option);

} // namespace korvane::commandline
