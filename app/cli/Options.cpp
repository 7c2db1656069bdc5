/*
 * Defines the command-line options as constants and gathers those that only some commands take
 * into one list. The list holds addresses of these constants, so it copies nothing and an option
 * is described in one place.
 */
#include "app/cli/Options.h"

#include <QStringList>

namespace korvane::cli {

const QCommandLineOption helpOption(QStringList {QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption versionOption(QStringList {QStringLiteral("v"), QStringLiteral("version")});
// A value name as the third argument is what makes an option take a value; the empty string before
// it is the description.
const QCommandLineOption databaseOption(QStringLiteral("db"), QString(), QStringLiteral("CATALOGUE"));
const QCommandLineOption languageOption(QStringLiteral("language"), QString(), QStringLiteral("LANGUAGE"));

const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("TEXT"));
const QCommandLineOption codeOption(QStringLiteral("code"), QString(), QStringLiteral("TEXT"));
// Without a value name this is a bare flag, asked for through isSet.
const QCommandLineOption similarOption(QStringLiteral("similar"));
const QCommandLineOption rotatedOption(QStringLiteral("rotated"));
const QCommandLineOption listOption(QStringLiteral("list"));
const QCommandLineOption imageOption(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
const QCommandLineOption outlineOption(QStringLiteral("outline"), QString(), QStringLiteral("FILE"));
const QCommandLineOption replaceOption(QStringLiteral("replace"));
const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));

const std::vector<const QCommandLineOption*>& commandOptions()
{
    // Built on the first call and shared by later ones; an option added above for some commands
    // needs its place here too.
    static const std::vector<const QCommandLineOption*> options {&typeOption, &codeOption, &similarOption,
        &rotatedOption, &listOption, &imageOption, &outlineOption, &replaceOption, &formatOption};
    return options;
}

} // namespace korvane::cli
