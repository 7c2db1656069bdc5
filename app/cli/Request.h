#pragma once

#include "maintenance/FileFormat.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace korvane::catalogue {
class CatalogueDatabase;
}

// What the user asked for, and the readings of its arguments the commands share.
namespace korvane::cli {

// How a command opens the catalogue: not at all (it names what it works on itself), to read it
// (it must exist, and stays exactly as it was), or to write it (a missing file, or the tables of
// an empty database, are made).
enum class Opens { Nothing, ToRead, ToWrite };

// The command line, once it is read.
struct Request
{
    const QCommandLineParser& parser;
    QString command;
    QStringList arguments; // after the command
    QString database;
    Opens opens; // as the command's entry in the table says
    std::FILE* out;
    std::FILE* err;

    // The option's one value; UsageError when it is given empty.
    QString value(const QCommandLineOption& option) const;
    // The catalogue, opened as the command opens it. A command opens it once its command line is
    // judged and the files it names are read, as opening may make it: a command that fails for
    // its files makes nothing.
    std::unique_ptr<catalogue::CatalogueDatabase> openCatalogue() const;
};

// "-" for a file to read is the standard input, which a name of this process's stands for.
QString inputFile(const QString& argument);

// "-" for a file to write is the command's output.
QString outputFile(const QString& argument, std::FILE* out);

// A file the command is to read, looked at before the catalogue is opened, which may make it: a
// missing one leaves no empty catalogue behind. Every other fault is told when it is read.
void requireInput(const QString& path, const QString& noun);

// The one file a command takes; UsageError for none or more.
QString oneFile(const Request& request);

// The format of the file a command reads or writes: the one --format names (ktz or csv), else the
// one the file's name asks for (a name ending in .csv: CSV). UsageError for another value.
maintenance::FileFormat fileFormat(const Request& request, const QString& fileArgument);

// A command that takes no arguments besides its options.
void takesNoArguments(const Request& request);

} // namespace korvane::cli
