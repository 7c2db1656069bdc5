#pragma once

#include <QCommandLineOption>
#include <vector>

// The options korvane-cli reads: those every command takes, then those of some commands (the table
// of commands says which).
namespace korvane::cli {

extern const QCommandLineOption helpOption;
extern const QCommandLineOption versionOption;
extern const QCommandLineOption databaseOption;
// Its value is read ahead of the parser (commandline::languageAsked).
extern const QCommandLineOption languageOption;

extern const QCommandLineOption typeOption;
extern const QCommandLineOption codeOption;
extern const QCommandLineOption similarOption;
extern const QCommandLineOption rotatedOption;
extern const QCommandLineOption listOption;
extern const QCommandLineOption imageOption;
extern const QCommandLineOption outlineOption;
extern const QCommandLineOption replaceOption;
extern const QCommandLineOption formatOption;

// The options above that only some commands take, in the order a command that does not take one
// is told so.
const std::vector<const QCommandLineOption*>& commandOptions();

} // namespace korvane::cli
