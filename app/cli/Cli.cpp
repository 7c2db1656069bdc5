#include "app/cli/Cli.h"

#include "app/cli/WaitNotice.h"
#include "app/starter/Starter.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Error.h"
#include "catalogue/RowStatements.h"
#include "catalogue/Schema.h"
#include "catalogue/Search.h"
#include "maintenance/Commands.h"
#include "maintenance/CopyCatalogue.h"
#include "maintenance/OrderedExport.h"
#include "maintenance/Progress.h"
#include "maintenance/StoredValues.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace korvane::cli {

namespace {

constexpr const char* usage = R"(usage: korvane-cli [--db CATALOGUE] COMMAND ...

Works on the catalogue ktz.mdb in the current directory, on the one the environment variable
KORVANE_DB names, or on the one given with --db. A catalogue is a file, or a database on a
PostgreSQL server named by a libpq connection URI (postgresql://user@host:port/database?...;
a password comes from ~/.pgpass or PGPASSWORD, and is never printed). Commands that write
create a missing file, or the tables of an empty database; commands that only read (export,
search, package --list, check) need an existing catalogue and never change it.

Commands:
  import FILE               merge an exchange file (.ktz): components whose type and marking
                            code are not in the catalogue yet are added
  export FILE               write every component to an exchange file (replaced when it exists)
  search --type TEXT        list the components whose type contains TEXT
  search --code TEXT        list the components whose marking code contains TEXT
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
  --help                    this text

Rows print tab-separated: null as \N; TAB, CR, LF and backslash inside values as \t, \r, \n, \\;
other control characters as their UTF-8 bytes in octal, \ooo (PostgreSQL's COPY reads this text
form back); binary values as hex. Progress goes to stderr when it is a terminal. A command whose
output cannot be written whole (a full disk, say) fails. The exit status is 0 on success, 1 on a
failure (the reason on stderr), 2 on a usage error.
)";

class UsageError : public Error
{
public:
    using Error::Error;
};

// The file behind a stream, for messages: its path when it has one.
QString outputName(std::FILE* stream)
{
    const int descriptor = fileno(stream);
    if (descriptor >= 0) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(descriptor);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && target[0] == '/')
            return QStringLiteral("%1（%2）")
                .arg(descriptor == STDOUT_FILENO ? QStringLiteral("标准输出") : QStringLiteral("输出"),
                    QFile::decodeName(QByteArray(target, qsizetype(length))));
    }
    return descriptor == STDOUT_FILENO ? QStringLiteral("标准输出") : QStringLiteral("输出");
}

[[noreturn]] void outputFailed(std::FILE* out, int error, const QString& consequence)
{
    throw Error(QStringLiteral("无法写入%1：%2。%3")
                    .arg(outputName(out), QString::fromLocal8Bit(std::strerror(error)), consequence));
}

const QString incomplete = QStringLiteral("命令的输出不完整。");

// Output, where a failed write fails the command.
void print(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, incomplete);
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
    const QString done = QStringLiteral("命令本身已经完成：%1").arg(text);
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) != std::size_t(bytes.size()))
        outputFailed(out, errno, done);
    flush(out, done);
}

// Messages and progress on stderr: nothing is left to tell a failure there to.
void tell(std::FILE* err, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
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

int show(const QStringList& args, std::FILE* out)
{
    if (args.size() != 1)
        throw UsageError(QStringLiteral("show 需要一个文件（FILE）"));
    const exchange::Recordset recordset = exchange::readRecordsetFile(args.front());
    std::vector<exchange::Value> names;
    for (const exchange::Column& column : recordset.columns)
        names.emplace_back(column.name);
    print(out, rowText(names));
    for (const auto& row : recordset.rows)
        print(out, rowText(row));
    return 0;
}

// Only the search's own rows are read: the whole table's order is not needed to print them.
int search(const QString& database, const QStringList& args, std::FILE* out)
{
    if (args.size() != 2 || (args[0] != QLatin1String("--type") && args[0] != QLatin1String("--code")))
        throw UsageError(QStringLiteral("search 需要 --type TEXT 或 --code TEXT"));
    const auto catalogue = catalogue::CatalogueDatabase::open(database, catalogue::Purpose::Read);
    catalogue::QueryDataset query(catalogue->connection(), catalogue::componentTable());
    query.setSearch(catalogue::componentSearch(
        args[0] == QLatin1String("--type") ? catalogue::ComponentColumn::Type : catalogue::ComponentColumn::Marking,
        args[1]));
    std::vector<exchange::Value> values(std::size_t(query.fieldCount()));
    for (int i = 0; i < query.fieldCount(); ++i)
        values[std::size_t(i)] = query.fields(i).fieldName();
    print(out, rowText(values));
    // One statement in the table's order, its rows taken as they come (a server's too) and their
    // bytes written shown.
    db::Connection& connection = catalogue->connection();
    const catalogue::TableDef& table = catalogue::componentTable();
    db::Statement rows = connection.prepareStreamed(
        connection.sql().searchRows(table.name, catalogue::readableColumns(connection.sql(), table),
            query.search()->column(), catalogue::indexColumnList(table)));
    rows.bindText(1, query.search()->pattern());
    QByteArray chunk;
    const auto write = [&] {
        if (std::fwrite(chunk.constData(), 1, std::size_t(chunk.size()), out) != std::size_t(chunk.size()))
            outputFailed(out, errno, incomplete);
        chunk.clear();
    };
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
            const char* text = rows.utf8(i, &length);
            exchange::appendShownText(chunk, text ? text : "", text ? length : 0);
        }
        chunk += '\n';
        if (chunk.size() > 1 << 16)
            write();
    }
    write();
    return 0;
}

int package(catalogue::CatalogueObjects& objects, const QStringList& args, std::FILE* out)
{
    catalogue::TableDataset& packages = *objects.ADOTable2;
    if (args == QStringList {QStringLiteral("--list")}) {
        // A row that cannot be read would list as a package without a name or pictures: the
        // list is printed only once every row was read.
        QString list;
        for (packages.first(); !packages.eof(); packages.next()) {
            const auto has = [&](const char* column) {
                return packages.fieldByName(QString::fromLatin1(column)).contentSize() == 0
                           ? QStringLiteral("-")
                           : QString::fromLatin1(column);
            };
            list += QStringLiteral("%1\t%2\t%3\n")
                        .arg(exchange::showText(packages.fieldByName(QStringLiteral("PACKAGE")).asString()),
                            has("IMAGE"), has("OUTLINE"));
            if (const db::Failure* damage = packages.damage())
                throw *damage;
        }
        print(out, list);
        return 0;
    }
    if (args.isEmpty() || args.front().startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("package 需要封装名（NAME）或 --list"));
    const QString& name = args.front();
    QString image;
    QString outline;
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size() || (args[i] != QLatin1String("--image") && args[i] != QLatin1String("--outline")))
            throw UsageError(QStringLiteral("package NAME 只接受 --image FILE 和 --outline FILE"));
        (args[i] == QLatin1String("--image") ? image : outline) = args[i + 1];
    }
    starter::storePackagePictures(packages, name, image, outline);
    return 0;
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

int runCommand(const QString& database, const QString& command, const QStringList& args, std::FILE* out, std::FILE* err)
{
    if (command == QLatin1String("show"))
        return show(args, out);
    if (command == QLatin1String("check")) {
        if (!args.isEmpty())
            throw UsageError(QStringLiteral("check 不接受参数"));
        const auto catalogue = catalogue::CatalogueDatabase::open(database, catalogue::Purpose::Read);
        return check(*catalogue, out);
    }
    if (command == QLatin1String("copy")) {
        QStringList places = args;
        const bool replace = places.removeAll(QStringLiteral("--replace")) > 0;
        if (places.size() != 2)
            throw UsageError(QStringLiteral("copy 需要来源和目标两个目录（FROM TO）"));
        TerminalProgress progress(err);
        maintenance::copyCatalogue(places[0], places[1], replace, progress);
        reportDone(out, progress.label());
        return 0;
    }
    if (command != QLatin1String("import") && command != QLatin1String("export") && command != QLatin1String("search")
        && command != QLatin1String("clear") && command != QLatin1String("package"))
        throw UsageError(QStringLiteral("未知命令：%1").arg(command));

    // Commands that only read leave the file exactly as it was.
    const bool reads = command == QLatin1String("export") || command == QLatin1String("search")
                       || (command == QLatin1String("package") && args == QStringList {QStringLiteral("--list")});
    if (command == QLatin1String("search"))
        return search(database, args, out);
    catalogue::CatalogueObjects objects
        = catalogue::CatalogueObjects::open(database, reads ? catalogue::Purpose::Read : catalogue::Purpose::Write);
    if (command == QLatin1String("package"))
        return package(objects, args, out);
    if (command == QLatin1String("clear")) {
        if (!args.isEmpty())
            throw UsageError(QStringLiteral("clear 不接受参数"));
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
                          .arg(reason.contains(where) ? reason : QStringLiteral("%1：%2").arg(where, reason)));
        return 1;
    }
    if (args.size() != 1)
        throw UsageError(QStringLiteral("%1 需要一个文件（FILE）").arg(command));
    if (command == QLatin1String("export")) {
        maintenance::exportTable(*objects.ADOTable1, args.front());
        return 0;
    }
    TerminalProgress progress(err);
    try {
        maintenance::importFile(*objects.ADOTable1, args.front(), progress);
    } catch (const maintenance::ImportFailed& failure) {
        // A damaged catalogue is no fault of the exchange file.
        tell(err, failure.damagedCatalogue() ? QStringLiteral("korvane-cli: %1\n").arg(failure.message())
                                             : QStringLiteral("数据文件格式错误！ (%1)\n").arg(failure.message()));
        return 1;
    }
    reportDone(out, progress.label());
    return 0;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // A file that reaches the file-size limit (ulimit -f) fails the write with EFBIG, which the
    // command reports, rather than ending the program with a signal halfway through a write.
    std::signal(SIGXFSZ, SIG_IGN);
    QString database = catalogue::CatalogueDatabase::defaultLocation();
    QStringList rest;
    const StderrWaitNotice waitNotice(err);
    try {
        for (int i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h")) {
                print(out, QString::fromUtf8(usage));
                flush(out, incomplete);
                return 0;
            }
            if (arguments[i] == QLatin1String("--db") && rest.isEmpty()) {
                if (++i >= arguments.size())
                    throw UsageError(QStringLiteral("--db 需要一个目录文件或 postgresql:// 地址"));
                database = arguments[i];
            } else {
                rest << arguments[i];
            }
        }
        if (rest.isEmpty())
            throw UsageError(QStringLiteral("没有给出命令"));
        const QString command = rest.takeFirst();
        const int status = runCommand(database, command, rest, out, err);
        flush(out, incomplete);
        return status;
    } catch (const UsageError& error) {
        tell(err, QStringLiteral("korvane-cli: %1\n%2").arg(error.message(), QString::fromUtf8(usage)));
        return 2;
    } catch (const Error& error) {
        tell(err, QStringLiteral("korvane-cli: %1\n").arg(error.message()));
        return 1;
    } catch (const std::bad_alloc&) {
        // Written without allocating: there may be no memory left for a QString.
        std::fputs("korvane-cli: 内存不足：命令所需的内存超出了可用的内存，命令没有完成。\n", err);
        return 1;
    } catch (const std::exception& error) {
        tell(err, QStringLiteral("korvane-cli: 意外的错误：%1\n").arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}

int closeOutput(int status, std::FILE* out, std::FILE* err)
{
    const QString name = outputName(out);
    const bool closed = std::fclose(out) == 0;
    if (closed || status != 0)
        return status;
    tell(err, QStringLiteral("korvane-cli: 无法写入%1：%2。%3\n")
                  .arg(name, QString::fromLocal8Bit(std::strerror(errno)), incomplete));
    return 1;
}

} // namespace korvane::cli
