#pragma once

#include "app/cli/Request.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <vector>

namespace korvane::cli {

// A command of korvane-cli, with everything the program knows of it.
struct Command
{
    const char* name;
    // For a second form of a name (package --list): the option that chooses it.
    const QCommandLineOption* chosenBy = nullptr;
    // Its lines in --help, under "Commands:", each ending in a newline.
    const char* help;
    // The options it takes besides those every command takes (--db, --language, --help).
    std::vector<const QCommandLineOption*> options {};
    Opens opens;
    // Its handler (commands/Handlers.h): returns the exit status.
    int (*run)(const Request& request);
};

// Every command, in the order --help lists them.
const std::vector<Command>& commands();

// The command a name stands for among the options given: the form an option chooses when it is
// given, else the name's own; nullptr for a name no command has.
const Command* commandNamed(const QString& name, const QCommandLineParser& parser);

// Whether a form of the named command takes the option. A form may refuse an option another form
// of its name takes with a message of its own.
bool commandTakes(const QString& name, const QCommandLineOption& option);

} // namespace korvane::cli
