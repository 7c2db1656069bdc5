/*
 * Reads the window's command line in three ways, each expecting the program's name as the first
 * argument. parseWindowCommandLine does the full parse and throws UsageError for combinations it
 * refuses. informationAsked only scans the raw strings for help and version requests.
 * judgeBeforeTheWindowSystem drops the options Qt takes for itself and runs the rest through the
 * full parse for its exceptions alone, discarding the result.
 */
#include "app/starter/WindowCommandLine.h"

#include "app/commandline/CommandLine.h"

#include <QCoreApplication>

namespace korvane::starter {

namespace {

// A raw literal, so line breaks and indentation print just as they stand here. Nothing ties it to
// the option objects below: an option added or renamed there has to be changed here by hand.
constexpr const char* usage = R"(usage: korvane [--desktop] [--db CATALOGUE] [--language LANGUAGE] [FILE.ktz]

Opens the window on the catalogue ktz.mdb in the current directory, on the one the environment
variable KORVANE_DB names, or on the one given with --db. Given an exchange file (FILE.ktz), the
window offers to import it.

Options:
  --db CATALOGUE  a catalogue file (ktz.mdb), an SQLite file: URI (file:ktz.mdb?mode=ro), or a
                  database on a PostgreSQL server in libpq's forms: a URI
                  (postgresql://user@host:port/database?...), a keyword/value string
                  ("host=/run/postgresql dbname=parts") or service=NAME
  --desktop       the catalogue in the user's data folder ($XDG_DATA_HOME/korvane/ktz.mdb), made
                  from the installed sample components and footprints on the first launch (the
                  desktop entry starts the window so)
  --language LANGUAGE
                  zh (the default, whatever the locale) or en: the window's texts and the
                  messages in English; the environment variable KORVANE_LANGUAGE says the same
                  when the option is not given
  -h, --help      this text
  -v, --version   the program's version
  --              ends the options

Qt's own options (-platform NAME, -style NAME, ...) are taken as well. An unknown option, --db
without a catalogue or a second file prints the fault and exits with status 2, without a display.
)";

const QCommandLineOption helpOption(QStringList {QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption versionOption(QStringList {QStringLiteral("v"), QStringLiteral("version")});
const QCommandLineOption desktopOption(QStringLiteral("desktop"));
// The third argument, a value name, is what makes the parser expect a value; the options above
// have none and are plain flags.
const QCommandLineOption databaseOption(QStringLiteral("db"), QString(), QStringLiteral("CATALOGUE"));
// Its value is read ahead of the parser (commandline::languageAsked).
const QCommandLineOption languageOption(QStringLiteral("language"), QString(), QStringLiteral("LANGUAGE"));

} // namespace

// Turns the arguments into the window's settings. The same option objects serve to register the
// options and to query them. The file checks are skipped under --help, so a request for help is
// not refused over surplus files, while an empty --db value is refused even then.
WindowCommandLine parseWindowCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    commandline::parse(parser, {helpOption, versionOption, desktopOption, databaseOption, languageOption}, arguments);
    WindowCommandLine line;
    line.help = parser.isSet(helpOption);
    line.version = parser.isSet(versionOption);
    line.desktop = parser.isSet(desktopOption);
    if (parser.isSet(databaseOption)) {
        line.database = commandline::onlyValue(parser, databaseOption);
        // "--db=" sets the option with an empty value. Refusing it here means that a database
        // present in the result is never empty, and catalogueForLaunch returns it without a
        // further check.
        if (line.database->isEmpty())
            throw commandline::UsageError(
                QCoreApplication::translate("korvane::starter", "--db 的值是空的：请给出目录文件或服务器地址"));
    }
    const QStringList files = parser.positionalArguments();
    if (!line.help && line.version && !files.isEmpty())
        throw commandline::UsageError(
            QCoreApplication::translate("korvane::starter", "--version 不接受参数，%1 是多余的").arg(files[0]));
    // For "a.ktz b.ktz" the message names b.ktz, the first argument too many.
    if (!line.help && files.size() > 1)
        throw commandline::UsageError(
            QCoreApplication::translate("korvane::starter", "多余的参数 %1（只能打开一个交换文件；目录用 --db 给出）")
                .arg(files[1]));
    // value(0) gives a null string when no file was named, where files[0] would be out of range.
    line.file = files.value(0);
    return line;
}

// Compares whole arguments and throws no usage errors, so it gives an answer even for a command
// line the full parse refuses. Help and version are noted independently, and both may be set.
InformationAsked informationAsked(const QStringList& arguments)
{
    InformationAsked asked;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // What follows "--" is a file name: "korvane -- --help" asks for nothing.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            asked.help = true;
        else if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
            asked.version = true;
        // The catalogue's name is no option, whatever it reads.
        else if ((argument == QLatin1String("--db") || argument == QLatin1String("--language"))
                 && i + 1 < arguments.size() && !arguments[i + 1].startsWith(u'-'))
            ++i;
    }
    return asked;
}

void judgeBeforeTheWindowSystem(const QStringList& arguments)
{
    // Qt's options, with one dash or two; a name here is never judged early, and what Qt does not
    // take of it is judged later.
    static const QStringList qtTakesAValue {QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"), QStringLiteral("qwindowtitle"), QStringLiteral("title"),
        QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("session"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("visual"),
        QStringLiteral("ncols"), QStringLiteral("cmap")};
    static const QStringList qtFlags {QStringLiteral("reverse"), QStringLiteral("testability"),
        QStringLiteral("widgetcount"), QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync"),
        QStringLiteral("qmljsdebugger")};
    // value(0) yields an empty string for an empty list, so the parser is still given an entry in
    // the program name's place.
    QStringList own {arguments.value(0)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            // The slice starts at "--" itself, so the parser sees the end of the options too and
            // does not read later names as options.
            own << arguments.sliced(i);
            break;
        }
        // Files, "-" among them, and short options are the window's too.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            own << argument;
            continue;
        }
        // Strips the dashes and anything from the first "=": both "-platform" and "--platform=xcb"
        // give "platform".
        const QString name
            = argument.sliced(argument.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const bool valueGiven = argument.contains(QLatin1Char('='));
        if (qtTakesAValue.contains(name)) {
            // "-platform xcb" takes two arguments and "-platform=xcb" one. Without the skip, xcb
            // would be kept and judged as a file to open. If the value is missing, the index
            // merely passes the end and the loop stops.
            if (!valueGiven)
                ++i;
            continue;
        }
        if (qtFlags.contains(name))
            continue;
        // Options in neither list stay in, which lets the parse below judge unknown ones.
        own << argument;
        // The value moves along with its option, so it is not matched against Qt's names on the
        // next turn: in "--db -style x", "-style" would otherwise be dropped together with x.
        if ((name == QLatin1String("db") || name == QLatin1String("language")) && !valueGiven
            && i + 1 < arguments.size())
            own << arguments[++i];
    }
    parseWindowCommandLine(own);
}

QString windowUsage()
{
    return QString::fromUtf8(usage);
}

} // namespace korvane::starter
