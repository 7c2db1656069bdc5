/*
 * Turns an argument list into one command call and an exit status. run sets the language, then
 * readCommandLine either answers a request for the usage or version itself or fills in the
 * command, its table entry, the remaining arguments and the catalogue. The entry's handler gets
 * these in a Request and returns the status, while exceptions from any of these steps become
 * status 1 or 2 with a message on err. closeOutput is the last step: it takes the status run gave
 * and closes the stream, after which nothing more can be written to it.
 */
#include "app/cli/Cli.h"

#include "app/cli/CommandTable.h"
#include "app/cli/Options.h"
#include "app/cli/Output.h"
#include "app/cli/WaitNotice.h"
#include "app/commandline/CommandLine.h"
#include "app/commandline/Language.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/Wait.h"
#include "core/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

namespace korvane::cli {

namespace {

// The usage around the commands' own lines, which the table of commands gives; the part after
// them begins with the blank line that ends theirs.
constexpr const char* usageBeforeCommands = R"(usage: korvane-cli [--db CATALOGUE] [--language LANGUAGE] COMMAND ...

Works on the catalogue ktz.mdb in the current directory, on the one the environment variable
KORVANE_DB names, or on the one given with --db (before or after the command). A catalogue is
a file, an SQLite file: URI (file:ktz.mdb?mode=ro), or a database on a PostgreSQL server named
in libpq's forms: a URI (postgresql://user@host:port/database?...), a keyword/value string
("host=/run/postgresql dbname=parts") or service=NAME; a password comes from ~/.pgpass or
PGPASSWORD, and is never printed. Commands that write create a missing file, or the tables of
an empty database; commands that only read (export, search, package --list, check) need an
existing catalogue and never change it.

Commands:
)";

constexpr const char* usageAfterCommands = R"(
Options:
  --db CATALOGUE            the catalogue to work on
  --language LANGUAGE       zh (the default, whatever the locale) or en: the messages in
                            English; KORVANE_LANGUAGE says the same when it is not given
  -h, --help                this text
  -v, --version             the program's version
  --                        ends the options: what follows is a file or a name, even when it
                            begins with -

A FILE of - is the standard input (import, show, --image, --outline) or the standard output
(export). A pipe or a FIFO is read to its end, within the limits of a file (1 GiB for an
exchange file or a CSV file, 33 MiB for a picture). Options take their value as --type TEXT or
--type=TEXT; a value that begins with - is written --code=-5.

Rows print tab-separated: null as \N; TAB, CR, LF and backslash inside values as \t, \r, \n, \\;
other control characters as their UTF-8 bytes in octal, \ooo (PostgreSQL's COPY reads this text
form back); binary values as hex. search --format csv writes them as export writes a CSV file
(FILE.csv, or --format csv): RFC 4180, UTF-8 after a byte-order mark, CRLF line ends, null as
an empty field. Progress goes to stderr when it is a terminal. A command whose output cannot be
written whole (a full disk, say) fails; one whose reader goes away (head) ends quietly by
SIGPIPE, as other tools do. The exit status is 0 on success, 1 on a failure (the reason on
stderr), 2 on a usage error.
)";

using commandline::UsageError;

const QString programName = QStringLiteral("korvane-cli");

// Built from the command table at each call, so a command added there shows up here without a
// change to this text.
QString usage()
{
    QString text = QString::fromUtf8(usageBeforeCommands);
    for (const Command& command : commands())
        text += QString::fromUtf8(command.help);
    return text + QString::fromUtf8(usageAfterCommands);
}

// Reads the command line into a request; UsageError for one that does not say what to do.
// Returns the status of a command line that only asks for the usage or the version.
std::optional<int> readCommandLine(QCommandLineParser& parser, const QStringList& arguments, QString& command,
    const Command*& chosen, QStringList& rest, QString& database, std::FILE* out)
{
    // One parse knows the options of every command, because the command's name is itself found
    // only by parsing. Whether an option fits the command is therefore checked further down.
    QList<QCommandLineOption> options {helpOption, versionOption, databaseOption};
    for (const QCommandLineOption* option : commandOptions())
        options << *option;
    commandline::parse(parser, options << languageOption, QStringList {programName} + arguments);
    // Asked before anything else is checked, so --help still prints the usage beside an unknown
    // command or an option that does not fit.
    if (parser.isSet(helpOption)) {
        print(out, usage());
        return 0;
    }
    if (parser.isSet(versionOption)) {
        if (!parser.positionalArguments().isEmpty())
            throw UsageError(QCoreApplication::translate("korvane::cli", "--version 不接受参数，%1 是多余的")
                                 .arg(parser.positionalArguments().front()));
        print(out, commandline::versionLine(programName) + QLatin1Char('\n'));
        return 0;
    }
    rest = parser.positionalArguments();
    if (rest.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "没有给出命令"));
    // Taking the name off leaves in rest only the command's own arguments: "copy a b" gives the
    // command copy and the rest a, b.
    command = rest.takeFirst();
    chosen = commandNamed(command, parser);
    if (!chosen)
        throw UsageError(QCoreApplication::translate("korvane::cli", "未知命令：%1").arg(command));
    // Refuses an option that belongs to other commands only: "export --rotated" parses, since
    // search has that option, but ends here as a usage error.
    for (const QCommandLineOption* option : commandOptions()) {
        if (parser.isSet(*option) && !commandTakes(command, *option))
            throw UsageError(QCoreApplication::translate("korvane::cli", "%1 不接受选项 --%2")
                                 .arg(command, option->names().constLast()));
    }
    // Without --db the caller's default stays in database. An empty value, as an unset shell
    // variable in --db="$X" gives, is refused rather than taken for the default.
    if (parser.isSet(databaseOption)) {
        database = commandline::onlyValue(parser, databaseOption);
        if (database.isEmpty())
            throw UsageError(
                QCoreApplication::translate("korvane::cli", "--db 的值是空的：请给出目录文件或服务器地址"));
    }
    // No status means there is a command to run, and command, chosen and rest are now set; chosen
    // is not null.
    return std::nullopt;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // A file that reaches the file-size limit (ulimit -f) fails the write with EFBIG, which the
    // command reports, rather than ending the program with a signal halfway through a write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Made before the try block so that it outlives everything in it, the handler's work on the
    // catalogue included.
    const StderrWaitNotice waitNotice(err);
    // The handlers below are tried from top to bottom. std::bad_alloc derives from std::exception,
    // so its handler has to stay ahead of the general one to be reached.
    try {
        // Done ahead of the parsing, so that a usage error in the command line is already reported
        // in the language asked for.
        commandline::useLanguage(
            commandline::languageAsked(QStringList {programName} + arguments, commandline::languageOfEnvironment()));
        QCommandLineParser parser;
        QString command;
        const Command* chosen = nullptr;
        QStringList rest;
        QString database = catalogue::CatalogueDatabase::defaultLocation();
        if (const std::optional<int> answered
            = readCommandLine(parser, arguments, command, chosen, rest, database, out)) {
            // Flushed inside the try block, as after a command, so an Error thrown while the last
            // output goes out ends in status 1 instead of the answer's 0.
            flush(out, incomplete());
            return *answered;
        }
        // Only a notice on err: the command runs all the same and its status is not affected.
        if (const QString ignored = db::waitLimitProblem(); !ignored.isEmpty())
            tell(err, QStringLiteral("korvane-cli: %1\n").arg(ignored));
        const int status = chosen->run(Request {parser, command, rest, database, chosen->opens, out, err});
        flush(out, incomplete());
        return status;
    } catch (const UsageError& error) {
        tell(err, commandline::usageErrorText(programName, error.message()));
        return 2;
    } catch (const Error& error) {
        tell(err, QStringLiteral("korvane-cli: %1\n").arg(error.message()));
        return 1;
    } catch (const std::bad_alloc&) {
        // Written without allocating: there may be no memory left for a QString.
        std::fputs("korvane-cli: 内存不足：命令所需的内存超出了可用的内存，命令没有完成。\n", err);
        return 1;
    } catch (const std::exception& error) {
        tell(err, QCoreApplication::translate("korvane::cli", "korvane-cli: 意外的错误：%1\n")
                      .arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}

int closeOutput(int status, std::FILE* out, std::FILE* err)
{
    // Fetched while the stream is still open; after fclose, out may not be used, not even for the
    // message below.
    const QString name = outputName(out);
    const bool closed = std::fclose(out) == 0;
    // A status that already tells of a failure is kept even when closing fails too: 2 stays 2, and
    // only a 0 can turn into 1.
    if (closed || status != 0)
        return status;
    if (errno == EPIPE)
        endAsAClosedPipeEnds();
    tell(err, QCoreApplication::translate("korvane::cli", "korvane-cli: 无法写入%1：%2。%3\n")
                  .arg(name, QString::fromLocal8Bit(std::strerror(errno)), incomplete()));
    return 1;
}

} // namespace korvane::cli
