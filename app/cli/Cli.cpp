#include "app/cli/Cli.h"

#include "app/cli/WaitNotice.h"
#include "app/commandline/CommandLine.h"
#include "app/commandline/Language.h"
#include "app/starter/Starter.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/Wait.h"
#include "catalogue/search/Search.h"
#include "catalogue/search/SearchStatements.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"
#include "maintenance/Commands.h"
#include "maintenance/CopyCatalogue.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane::cli {

namespace {

constexpr const char* usage = R"(usage: korvane-cli [--db CATALOGUE] [--language LANGUAGE] COMMAND ...

Works on the catalogue ktz.mdb in the current directory, on the one the environment variable
KORVANE_DB names, or on the one given with --db (before or after the command). A catalogue is
a file, an SQLite file: URI (file:ktz.mdb?mode=ro), or a database on a PostgreSQL server named
in libpq's forms: a URI (postgresql://user@host:port/database?...), a keyword/value string
("host=/run/postgresql dbname=parts") or service=NAME; a password comes from ~/.pgpass or
PGPASSWORD, and is never printed. Commands that write create a missing file, or the tables of
an empty database; commands that only read (export, search, package --list, check) need an
existing catalogue and never change it.

Commands:
  import FILE               merge an exchange file (.ktz): components whose type and marking
                            code are not in the catalogue yet are added
  export FILE               write every component to an exchange file (replaced when it exists)
  search --type TEXT        list the components whose type contains TEXT
  search --code TEXT        list the components whose marking code contains TEXT
    --similar               with either: also where a character of TEXT was misread for a
                            look-alike (0 O D Q, 1 I L 7, 2 Z, 5 S, 6 G, 8 B, U V)
    --rotated               also where TEXT is the code read upside down (M9 for 6W);
                            with an option a last column MATCH says exact, similar or
                            rotated, and the rows are listed in that order
  clear                     delete every component (packages stay)
  show FILE                 print an exchange file's column names and rows; needs no catalogue
  package NAME [--image FILE] [--outline FILE]
                            add the package when it is missing and store the given pictures
                            (BMP, PNG or JPEG of at most 2048 x 2048 pixels; stored as BMP)
  package --list            list the packages and which pictures they have
  check                     run the database engine's integrity check on the catalogue;
                            prints ok, or what is damaged or stored in a form that export
                            and copy cannot write (exit status 1)
  copy FROM TO [--replace]  copy both tables, pictures included, from one catalogue to another
                            (a file to a server or back); a target that holds rows is refused
                            unless --replace is given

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
exchange file, 33 MiB for a picture). Options take their value as --type TEXT or --type=TEXT;
a value that begins with - is written --code=-5.

Rows print tab-separated: null as \N; TAB, CR, LF and backslash inside values as \t, \r, \n, \\;
other control characters as their UTF-8 bytes in octal, \ooo (PostgreSQL's COPY reads this text
form back); binary values as hex. Progress goes to stderr when it is a terminal. A command whose
output cannot be written whole (a full disk, say) fails; one whose reader goes away (head) ends
quietly by SIGPIPE, as other tools do. The exit status is 0 on success, 1 on a failure (the
reason on stderr), 2 on a usage error.
)";

using commandline::UsageError;

const QString programName = QStringLiteral("korvane-cli");

// The file behind a stream, for messages: its path when it has one.
QString outputName(std::FILE* stream)
{
    const int descriptor = fileno(stream);
    if (descriptor >= 0) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(descriptor);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && target[0] == '/')
            return QCoreApplication::translate("korvane::cli", "%1（%2）")
                .arg(descriptor == STDOUT_FILENO ? QCoreApplication::translate("korvane::cli", "标准输出")
                                                 : QCoreApplication::translate("korvane::cli", "输出"),
                    controlsEscaped(fileNameFromBytes(QByteArray(target, qsizetype(length)))));
    }
    return descriptor == STDOUT_FILENO ? QCoreApplication::translate("korvane::cli", "标准输出")
                                       : QCoreApplication::translate("korvane::cli", "输出");
}

// Whether the reader at the other end of the stream went away (the end of a pipe that head
// closed, say).
bool readerLeft(std::FILE* stream)
{
    pollfd descriptor {fileno(stream), POLLOUT, 0};
    return ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLERR | POLLHUP)) != 0;
}

// Ends the program as a Unix tool ends when the reader of its output goes away: by SIGPIPE,
// saying nothing, also where the signal was ignored or held and the write failed instead.
[[noreturn]] void endAsAClosedPipeEnds()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

[[noreturn]] void outputFailed(std::FILE* out, int error, const QString& consequence)
{
    if (error == EPIPE)
        endAsAClosedPipeEnds();
    throw Error(QCoreApplication::translate("korvane::cli", "无法写入%1：%2。%3")
                    .arg(outputName(out), QString::fromLocal8Bit(std::strerror(error)), consequence));
}

QString incomplete()
{
    return QCoreApplication::translate("korvane::cli", "命令的输出不完整。");
}

// Output, where a failed write fails the command.
void print(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, incomplete());
}

// The bytes gathered, written out or the command fails; the buffer keeps its room for more.
void writeOut(std::FILE* out, QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, incomplete());
    bytes.resize(0);
}

// What is buffered reaches the file, or the command fails.
void flush(std::FILE* out, const QString& consequence)
{
    if (std::fflush(out) != 0 || std::ferror(out) != 0)
        outputFailed(out, errno, consequence);
}

// The report of a command that changed the catalogue: when it cannot be written, the user still
// learns that the change was made.
void reportDone(std::FILE* out, const QString& text)
{
    const QString done = QCoreApplication::translate("korvane::cli", "命令本身已经完成：%1").arg(text);
    const QByteArray bytes = (readableNames(text) + QLatin1Char('\n')).toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, done);
    flush(out, done);
}

// Messages and progress on stderr: nothing is left to tell a failure there to. A file name that is
// not UTF-8 shows its bytes as \xe9.
void tell(std::FILE* err, const QString& text)
{
    const QByteArray bytes = readableNames(text).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), err);
}

// Progress on a terminal: one line rewritten at most ten times a second.
class TerminalProgress : public maintenance::Progress
{
public:
    explicit TerminalProgress(std::FILE* err)
        : m_err(err)
        , m_terminal(isatty(fileno(err)) == 1)
    {
        m_clock.start();
    }
    void setLabel(const QString& text) override { m_label = text; }
    void setBar(int percent) override { m_percent = percent; }
    void rowsChanged() override { }
    void repaint() override
    {
        if (m_terminal && m_clock.elapsed() >= 100) {
            tell(m_err, QStringLiteral("\r%1 %2%\x1b[K").arg(m_label).arg(m_percent));
            std::fflush(m_err);
            m_clock.restart();
        }
    }
    void finished() override
    {
        if (m_terminal)
            tell(m_err, QStringLiteral("\r\x1b[K"));
    }
    const QString& label() const { return m_label; }

private:
    std::FILE* m_err;
    bool m_terminal;
    QElapsedTimer m_clock;
    QString m_label;
    int m_percent = 0;
};

QString rowText(const std::vector<exchange::Value>& values)
{
    QStringList fields;
    for (const exchange::Value& value : values)
        fields << exchange::showText(value);
    return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

const QCommandLineOption helpOption(QStringList {QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption versionOption(QStringList {QStringLiteral("v"), QStringLiteral("version")});
const QCommandLineOption databaseOption(QStringLiteral("db"), QString(), QStringLiteral("CATALOGUE"));
const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("TEXT"));
const QCommandLineOption codeOption(QStringLiteral("code"), QString(), QStringLiteral("TEXT"));
const QCommandLineOption listOption(QStringLiteral("list"));
const QCommandLineOption imageOption(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
const QCommandLineOption outlineOption(QStringLiteral("outline"), QString(), QStringLiteral("FILE"));
const QCommandLineOption replaceOption(QStringLiteral("replace"));
const QCommandLineOption similarOption(QStringLiteral("similar"));
const QCommandLineOption rotatedOption(QStringLiteral("rotated"));
// Its value is read ahead of the parser (commandline::languageAsked).
const QCommandLineOption languageOption(QStringLiteral("language"), QString(), QStringLiteral("LANGUAGE"));

// Each command and the options it takes besides --db.
struct Command
{
    const char* name;
    std::vector<const QCommandLineOption*> options;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> all {
        {"import", {}},
        {"export", {}},
        {"search", {&typeOption, &codeOption, &similarOption, &rotatedOption}},
        {"clear", {}},
        {"show", {}},
        {"package", {&listOption, &imageOption, &outlineOption}},
        {"check", {}},
        {"copy", {&replaceOption}},
    };
    return all;
}

// What the user asked for, once the command line is read.
struct Request
{
    const QCommandLineParser& parser;
    QString command;
    QStringList arguments; // after the command
    QString database;
    std::FILE* out;
    std::FILE* err;

    QString value(const QCommandLineOption& option) const
    {
        QString given = commandline::onlyValue(parser, option);
        if (parser.isSet(option) && given.isEmpty())
            throw UsageError(
                QCoreApplication::translate("korvane::cli", "选项 --%1 的值是空的").arg(option.names().constLast()));
        return given;
    }
};

// "-" for a file to read is the standard input, which a name of this process's stands for.
QString inputFile(const QString& argument)
{
    return argument == QLatin1String("-") ? QStringLiteral("/dev/stdin") : argument;
}

// "-" for a file to write is the command's output.
QString outputFile(const QString& argument, std::FILE* out)
{
    if (argument != QLatin1String("-"))
        return argument;
    std::fflush(out);
    const int descriptor = fileno(out);
    return descriptor < 0 || descriptor == STDOUT_FILENO ? QStringLiteral("/dev/stdout")
                                                         : QStringLiteral("/dev/fd/%1").arg(descriptor);
}

// Runs an export to file, which outputFile made of the argument: onto the standard output, a
// reader that went away ends it as it ends every command, and its messages name the standard
// output, not the name that stands for it.
template <typename Export> void exportOnto(const Request& request, const QString& file, Export write)
{
    try {
        write();
    } catch (const Error& error) {
        if (descriptorNamed(file) == fileno(request.out) && readerLeft(request.out))
            endAsAClosedPipeEnds();
        if (request.arguments.front() != QLatin1String("-"))
            throw;
        throw Error(QString(error.message()).replace(shownFileName(file), outputName(request.out)));
    }
}

// A file the command is to read, looked at before the catalogue is opened, which may make it: a
// missing one leaves no empty catalogue behind. Every other fault is told when it is read.
void requireInput(const QString& path, const QString& noun)
{
    if (path.isEmpty() || descriptorNamed(path) >= 0)
        return;
    struct stat status
    { };
    if (::stat(fileNameBytes(path).constData(), &status) != 0 && errno == ENOENT)
        throw Error(QCoreApplication::translate("korvane::cli", "%1 %2 不存在。").arg(noun, shownFileName(path)));
}

QString oneFile(const Request& request)
{
    if (request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 需要一个文件（FILE）").arg(request.command));
    if (request.arguments.size() > 1)
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 只接受一个文件（FILE），%2 是多余的")
                             .arg(request.command, request.arguments[1]));
    return request.arguments.front();
}

// A command that takes no arguments besides its options.
void takesNoArguments(const Request& request)
{
    if (!request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 不接受参数，%2 是多余的")
                             .arg(request.command, request.arguments.front()));
}

int show(const Request& request)
{
    const exchange::Recordset recordset
        = exchange::readRecordsetFile(inputFile(oneFile(request)), exchange::maxFileBytes, Streams::Read);
    std::vector<exchange::Value> names;
    for (const exchange::Column& column : recordset.columns)
        names.emplace_back(column.name);
    print(request.out, rowText(names));
    // Each value shown from the bytes the rows keep, a piece at a time: a long one is never held
    // again in another form, nor whole once more as it is shown.
    constexpr qsizetype piece = 1 << 16;
    QByteArray chunk;
    chunk.reserve(5 * piece);
    for (const auto& row : recordset.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            const std::optional<QByteArrayView> value = row.utf8(i);
            if (!value) {
                exchange::appendShownText(chunk, nullptr, 0);
                continue;
            }
            for (qsizetype at = 0; at < value->size();) {
                // Cut between characters, so that a control character of two bytes shows whole.
                qsizetype end = std::min(at + piece, value->size());
                while (end < value->size() && (static_cast<unsigned char>(value->at(end)) & 0xC0) == 0x80)
                    ++end;
                exchange::appendShownText(chunk, value->data() + at, end - at);
                if (chunk.size() >= piece)
                    writeOut(request.out, chunk);
                at = end;
            }
        }
        chunk += '\n';
        if (chunk.size() >= piece)
            writeOut(request.out, chunk);
    }
    writeOut(request.out, chunk);
    return 0;
}

// Only the search's own rows are read: the whole table's order is not needed to print them.
int search(const Request& request)
{
    const bool byType = request.parser.isSet(typeOption);
    if (byType && request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 只能给出 --type 和 --code 中的一个"));
    if (!byType && !request.parser.isSet(codeOption))
        throw UsageError(QCoreApplication::translate("korvane::cli", "search 需要 --type TEXT 或 --code TEXT"));
    takesNoArguments(request);
    const QString text = commandline::onlyValue(request.parser, byType ? typeOption : codeOption);
    search::MisreadOptions options;
    options.similar = request.parser.isSet(similarOption);
    options.rotated = request.parser.isSet(rotatedOption);
    std::FILE* out = request.out;
    const auto catalogue = catalogue::CatalogueDatabase::open(request.database, catalogue::Purpose::Read);
    db::Connection& connection = catalogue->connection();
    const db::TableDef& table = db::componentTable();
    const auto statements = search::SearchStatements(
        search::componentSearch(byType ? db::ComponentColumn::Type : db::ComponentColumn::Marking, text, options),
        connection.sql(), table);
    dataset::QueryDataset query(connection, table);
    query.setSearch(statements.search());
    // How each row was found, only when the search may find rows in more than one way.
    const bool showMatch = !statements.search().isPlain();
    std::vector<exchange::Value> values(std::size_t(query.fieldCount() + (showMatch ? 1 : 0)));
    for (int i = 0; i < query.fieldCount(); ++i)
        values[std::size_t(i)] = query.fields(i).fieldName();
    if (showMatch)
        values.back() = QStringLiteral("MATCH");
    print(out, rowText(values));
    if (showMatch) {
        // The readings' rows in their groups, as the window lists them.
        query.open();
        QString chunk;
        query.forEachListedRow([&](db::Statement& row, const dataset::RowEntry& listed) {
            for (int i = 0; i < query.fieldCount(); ++i)
                values[std::size_t(i)] = maintenance::fileValue(row, i);
            values.back() = search::matchGroupName(dataset::QueryDataset::matchGroup(listed));
            chunk += rowText(values);
            if (chunk.size() > 1 << 16) {
                print(out, chunk);
                chunk.clear();
            }
        });
        print(out, chunk);
        return 0;
    }
    // One statement in the table's order, its rows taken as they come (a server's too) and their
    // bytes written shown. It is chosen by what the column holds: in the same state as it reads.
    db::ConsistentRead state(connection);
    const search::BoundStatement found = statements.rows(dataset::readableColumns(connection.sql(), table),
        search::lookForBlobs(connection, table, statements.search().column()));
    db::Statement rows = connection.prepareStreamed(found.sql);
    found.bindTo(rows);
    // The buffer keeps its memory between writes: freed and taken again, it moved the heap's end
    // up and down every 64 KiB.
    QByteArray chunk;
    chunk.reserve((1 << 16) + (1 << 12));
    const int columns = int(table.fields.size());
    while (rows.step()) {
        for (int i = 0; i < columns; ++i) {
            if (i)
                chunk += '\t';
            if (rows.isNull(i)) {
                exchange::appendShownText(chunk, nullptr, 0);
                continue;
            }
            int length = 0;
            const char* bytes = rows.utf8(i, &length);
            exchange::appendShownText(chunk, bytes ? bytes : "", bytes ? length : 0);
        }
        chunk += '\n';
        if (chunk.size() > 1 << 16)
            writeOut(out, chunk);
    }
    writeOut(out, chunk);
    state.commit();
    return 0;
}

int listPackages(catalogue::CatalogueObjects& objects, std::FILE* out)
{
    dataset::TableDataset& packages = *objects.ADOTable2;
    // A row that cannot be read would list as a package without a name or pictures: the list is
    // printed only once every row was read.
    QString list;
    for (packages.first(); !packages.eof(); packages.next()) {
        const auto has = [&](const char* column) {
            return packages.fieldByName(QString::fromLatin1(column)).contentSize() == 0 ? QStringLiteral("-")
                                                                                        : QString::fromLatin1(column);
        };
        list += QStringLiteral("%1\t%2\t%3\n")
                    .arg(exchange::showText(packages.fieldByName(QStringLiteral("PACKAGE")).asString()), has("IMAGE"),
                        has("OUTLINE"));
        if (const db::Failure* damage = packages.damage())
            throw *damage;
    }
    print(out, list);
    return 0;
}

// The pictures and the name a package command stores, judged before the catalogue is opened.
struct PackagePictures
{
    QString name;
    QString image;
    QString outline;
};

PackagePictures packagePictures(const Request& request)
{
    if (request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "package 需要封装名（NAME）或 --list"));
    if (request.arguments.size() > 1)
        throw UsageError(QCoreApplication::translate("korvane::cli", "package 只接受一个封装名（NAME），%1 是多余的")
                             .arg(request.arguments[1]));
    PackagePictures pictures {request.arguments.front(), request.value(imageOption), request.value(outlineOption)};
    if (pictures.image == QLatin1String("-") && pictures.outline == QLatin1String("-"))
        throw UsageError(QCoreApplication::translate("korvane::cli", "--image 和 --outline 不能都从标准输入（-）读取"));
    pictures.image = pictures.image.isEmpty() ? QString() : inputFile(pictures.image);
    pictures.outline = pictures.outline.isEmpty() ? QString() : inputFile(pictures.outline);
    return pictures;
}

int check(catalogue::CatalogueDatabase& database, std::FILE* out)
{
    QStringList problems = catalogue::integrityProblems(database.connection());
    // Then the values another program stored that export or copy would refuse; rows damage
    // keeps from being read are named by the damage already.
    try {
        problems << maintenance::valueProblems(database.connection());
    } catch (const db::Failure& failure) {
        if (!db::isDamage(failure) || problems.isEmpty())
            throw;
    }
    if (problems.isEmpty()) {
        print(out, QStringLiteral("ok\n"));
        return 0;
    }
    for (const QString& problem : problems)
        print(out, problem + QLatin1Char('\n'));
    return 1;
}

// What an import that failed prints: the window's fixed message for a fault of the file's
// content, the reason alone for a file that could not be read or a catalogue that failed.
QString importFailure(const maintenance::ImportFailed& failure)
{
    if (failure.cause() == maintenance::ImportFailed::Cause::Content)
        return QCoreApplication::translate("korvane::cli", "数据文件格式错误！ (%1)\n").arg(failure.message());
    return QStringLiteral("korvane-cli: %1\n").arg(failure.message());
}

int runCommand(const Request& request)
{
    const QString& command = request.command;
    std::FILE* out = request.out;
    std::FILE* err = request.err;
    const QStringList& args = request.arguments;
    if (command == QLatin1String("show"))
        return show(request);
    if (command == QLatin1String("check")) {
        takesNoArguments(request);
        const auto catalogue = catalogue::CatalogueDatabase::open(request.database, catalogue::Purpose::Read);
        return check(*catalogue, out);
    }
    if (command == QLatin1String("copy")) {
        if (args.size() < 2)
            throw UsageError(QCoreApplication::translate("korvane::cli", "copy 需要来源和目标两个目录（FROM TO）"));
        if (args.size() > 2)
            throw UsageError(
                QCoreApplication::translate("korvane::cli", "copy 只接受来源和目标两个目录（FROM TO），%1 是多余的")
                    .arg(args[2]));
        TerminalProgress progress(err);
        maintenance::copyCatalogue(args[0], args[1], request.parser.isSet(replaceOption), progress);
        reportDone(out, progress.label());
        return 0;
    }
    if (command == QLatin1String("search"))
        return search(request);

    // The command line is judged whole, and the files it names are read, before the catalogue is
    // opened, which may make it: a command that fails for its files makes nothing.
    const bool lists = command == QLatin1String("package") && request.parser.isSet(listOption);
    std::optional<PackagePictures> pictures;
    std::optional<starter::StoredPictures> stored;
    if (lists && (!args.isEmpty() || request.parser.isSet(imageOption) || request.parser.isSet(outlineOption)))
        throw UsageError(
            QCoreApplication::translate("korvane::cli", "package --list 不接受封装名（NAME）、--image 或 --outline"));
    if (command == QLatin1String("package") && !lists) {
        pictures = packagePictures(request);
        requireInput(pictures->image, QCoreApplication::translate("korvane::cli", "图片文件"));
        requireInput(pictures->outline, QCoreApplication::translate("korvane::cli", "图片文件"));
        stored = starter::readPackagePictures(pictures->image, pictures->outline, Streams::Read);
    }
    if (command == QLatin1String("clear"))
        takesNoArguments(request);
    QString file;
    std::optional<exchange::Recordset> imported;
    if (command == QLatin1String("import")) {
        file = inputFile(oneFile(request));
        requireInput(file, QCoreApplication::translate("korvane::cli", "交换文件"));
        try {
            imported = maintenance::readImportFile(file, Streams::Read);
        } catch (const maintenance::ImportFailed& failure) {
            tell(err, importFailure(failure));
            return 1;
        }
    } else if (command == QLatin1String("export"))
        file = outputFile(oneFile(request), out);
    // Commands that only read leave the file exactly as it was.
    const bool reads = command == QLatin1String("export") || lists;
    auto database = catalogue::CatalogueDatabase::open(
        request.database, reads ? catalogue::Purpose::Read : catalogue::Purpose::Write);
    if (command == QLatin1String("export") && database->connection().streamsRows()) {
        // A server's rows come in order from one statement: the table's snapshot, which takes
        // longer to read than the export, is not needed.
        exportOnto(request, file, [&] { maintenance::exportStreamed(database->connection(), file); });
        return 0;
    }
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(std::move(database));
    if (lists)
        return listPackages(objects, out);
    if (pictures) {
        starter::storePackagePictures(*objects.ADOTable2, pictures->name, *stored);
        return 0;
    }
    if (command == QLatin1String("clear")) {
        TerminalProgress progress(err);
        QString reason;
        const int left = maintenance::deleteAll(*objects.ADOTable1, progress, &reason);
        if (left == 0) {
            reportDone(out, progress.label());
            return 0;
        }
        // The window's count, then why the rows stayed, naming the catalogue.
        tell(err, progress.label() + QLatin1Char('\n'));
        const QString where = objects.ADOConnection1->connection().where();
        if (!reason.isEmpty())
            tell(err, QStringLiteral("korvane-cli: %1\n")
                          .arg(reason.contains(where)
                                   ? reason
                                   : QCoreApplication::translate("korvane::cli", "%1：%2").arg(where, reason)));
        return 1;
    }
    if (command == QLatin1String("export")) {
        exportOnto(request, file, [&] { maintenance::exportTable(*objects.ADOTable1, file); });
        return 0;
    }
    TerminalProgress progress(err);
    try {
        maintenance::importRows(*objects.ADOTable1, *imported, file, progress);
    } catch (const maintenance::ImportFailed& failure) {
        tell(err, importFailure(failure));
        return 1;
    }
    reportDone(out, progress.label());
    return 0;
}

// Reads the command line into a request; UsageError for one that does not say what to do.
// Returns the status of a command line that only asks for the usage or the version.
std::optional<int> readCommandLine(QCommandLineParser& parser, const QStringList& arguments, QString& command,
    QStringList& rest, QString& database, std::FILE* out)
{
    commandline::parse(parser,
        {helpOption, versionOption, databaseOption, typeOption, codeOption, similarOption, rotatedOption, listOption,
            imageOption, outlineOption, replaceOption, languageOption},
        QStringList {programName} + arguments);
    if (parser.isSet(helpOption)) {
        print(out, QString::fromUtf8(usage));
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
    command = rest.takeFirst();
    const auto known = std::find_if(commands().begin(), commands().end(),
        [&](const Command& candidate) { return command == QLatin1String(candidate.name); });
    if (known == commands().end())
        throw UsageError(QCoreApplication::translate("korvane::cli", "未知命令：%1").arg(command));
    for (const QCommandLineOption* option : {&typeOption, &codeOption, &similarOption, &rotatedOption, &listOption,
             &imageOption, &outlineOption, &replaceOption}) {
        if (parser.isSet(*option)
            && std::find(known->options.begin(), known->options.end(), option) == known->options.end())
            throw UsageError(QCoreApplication::translate("korvane::cli", "%1 不接受选项 --%2")
                                 .arg(command, option->names().constLast()));
    }
    if (parser.isSet(databaseOption)) {
        database = commandline::onlyValue(parser, databaseOption);
        if (database.isEmpty())
            throw UsageError(
                QCoreApplication::translate("korvane::cli", "--db 的值是空的：请给出目录文件或服务器地址"));
    }
    return std::nullopt;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // A file that reaches the file-size limit (ulimit -f) fails the write with EFBIG, which the
    // command reports, rather than ending the program with a signal halfway through a write.
    std::signal(SIGXFSZ, SIG_IGN);
    const StderrWaitNotice waitNotice(err);
    try {
        commandline::useLanguage(
            commandline::languageAsked(QStringList {programName} + arguments, commandline::languageOfEnvironment()));
        QCommandLineParser parser;
        QString command;
        QStringList rest;
        QString database = catalogue::CatalogueDatabase::defaultLocation();
        if (const std::optional<int> answered = readCommandLine(parser, arguments, command, rest, database, out)) {
            flush(out, incomplete());
            return *answered;
        }
        if (const QString ignored = db::waitLimitProblem(); !ignored.isEmpty())
            tell(err, QStringLiteral("korvane-cli: %1\n").arg(ignored));
        const int status = runCommand(Request {parser, command, rest, database, out, err});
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
    const QString name = outputName(out);
    const bool closed = std::fclose(out) == 0;
    if (closed || status != 0)
        return status;
    if (errno == EPIPE)
        endAsAClosedPipeEnds();
    tell(err, QCoreApplication::translate("korvane::cli", "korvane-cli: 无法写入%1：%2。%3\n")
                  .arg(name, QString::fromLocal8Bit(std::strerror(errno)), incomplete()));
    return 1;
}

} // namespace korvane::cli
