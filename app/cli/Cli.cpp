#include "app/cli/Cli.h"

#include "app/starter/Starter.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Error.h"
#include "catalogue/Search.h"
#include "catalogue/Sqlite.h"
#include "maintenance/Commands.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetReader.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

namespace korvane::cli {

namespace {

constexpr const char* usage = R"(usage: korvane-cli [--db FILE] COMMAND ...

Works on the catalogue ktz.mdb in the current directory, or on the file given with --db
(a missing file is created with both tables, empty).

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
                            (BMP, PNG or JPEG; stored as BMP)
  package --list            list the packages and which pictures they have
  --help                    this text

Rows print tab-separated: null as \N; TAB, CR, LF and backslash inside values as \t, \r, \n, \\;
binary values as hex. Progress goes to stderr when it is a terminal. The exit status is 0 on
success, 1 on a failure (the reason on stderr), 2 on a usage error.
)";

class UsageError : public Error
{
public:
    using Error::Error;
};

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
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
    void rowsChanged() override {}
    void repaint() override
    {
        if (m_terminal && m_clock.elapsed() >= 100) {
            print(m_err, QStringLiteral("\r%1 %2%\x1b[K").arg(m_label).arg(m_percent));
            std::fflush(m_err);
            m_clock.restart();
        }
    }
    void finished() override
    {
        if (m_terminal)
            print(m_err, QStringLiteral("\r\x1b[K"));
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
        throw UsageError(QStringLiteral("show needs one FILE"));
    const exchange::Recordset recordset = exchange::readRecordsetFile(args.front());
    std::vector<exchange::Value> names;
    for (const exchange::Column& column : recordset.columns)
        names.emplace_back(column.name);
    print(out, rowText(names));
    for (const auto& row : recordset.rows)
        print(out, rowText(row));
    return 0;
}

int search(catalogue::CatalogueObjects& objects, const QStringList& args, std::FILE* out)
{
    if (args.size() != 2 || (args[0] != QLatin1String("--type") && args[0] != QLatin1String("--code")))
        throw UsageError(QStringLiteral("search needs --type TEXT or --code TEXT"));
    catalogue::QueryDataset& query = *objects.ADOQuery1;
    query.setSql(catalogue::searchStatement(args[1], args[0] == QLatin1String("--type")));
    query.open();
    std::vector<exchange::Value> values(std::size_t(query.fieldCount()));
    for (int i = 0; i < query.fieldCount(); ++i)
        values[std::size_t(i)] = query.fields(i).fieldName();
    print(out, rowText(values));
    QString chunk;
    query.forEachRow([&](sqlite::Statement& row) {
        for (int i = 0; i < query.fieldCount(); ++i)
            values[std::size_t(i)] = row.isNull(i) ? exchange::Value() : exchange::Value(row.text(i));
        chunk += rowText(values);
        if (chunk.size() > 1 << 16) {
            print(out, chunk);
            chunk.clear();
        }
    });
    print(out, chunk);
    return 0;
}

int package(catalogue::CatalogueObjects& objects, const QStringList& args, std::FILE* out)
{
    catalogue::TableDataset& packages = *objects.ADOTable2;
    if (args == QStringList{QStringLiteral("--list")}) {
        for (packages.first(); !packages.eof(); packages.next()) {
            const auto has = [&](const char* column) {
                return packages.fieldByName(QString::fromLatin1(column)).asBytes().isEmpty() ? QStringLiteral("-")
                                                                                              : QString::fromLatin1(column);
            };
            print(out, QStringLiteral("%1\t%2\t%3\n").arg(exchange::showText(packages.fieldByName(QStringLiteral("PACKAGE")).asString()),
                                                          has("IMAGE"), has("OUTLINE")));
        }
        return 0;
    }
    if (args.isEmpty() || args.front().startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("package needs a NAME or --list"));
    const QString name = args.front();
    QString image;
    QString outline;
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size() || (args[i] != QLatin1String("--image") && args[i] != QLatin1String("--outline")))
            throw UsageError(QStringLiteral("package NAME takes --image FILE and --outline FILE"));
        (args[i] == QLatin1String("--image") ? image : outline) = args[i + 1];
    }
    starter::storePackagePictures(packages, name, image, outline);
    return 0;
}

int runCommand(const QString& database, const QString& command, const QStringList& args, std::FILE* out, std::FILE* err)
{
    if (command == QLatin1String("show"))
        return show(args, out);
    if (command != QLatin1String("import") && command != QLatin1String("export") && command != QLatin1String("search")
        && command != QLatin1String("clear") && command != QLatin1String("package"))
        throw UsageError(QStringLiteral("unknown command: %1").arg(command));

    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(database);
    if (command == QLatin1String("search"))
        return search(objects, args, out);
    if (command == QLatin1String("package"))
        return package(objects, args, out);
    if (command == QLatin1String("clear")) {
        if (!args.isEmpty())
            throw UsageError(QStringLiteral("clear takes no arguments"));
        TerminalProgress progress(err);
        const int left = maintenance::deleteAll(*objects.ADOTable1, progress);
        print(left ? err : out, progress.label() + QLatin1Char('\n'));
        return left ? 1 : 0;
    }
    if (args.size() != 1)
        throw UsageError(QStringLiteral("%1 needs one FILE").arg(command));
    if (command == QLatin1String("export")) {
        maintenance::exportTable(*objects.ADOTable1, args.front());
        return 0;
    }
    TerminalProgress progress(err);
    try {
        maintenance::importFile(*objects.ADOTable1, args.front(), progress);
    } catch (const maintenance::ImportFailed& failure) {
        print(err, QStringLiteral("数据文件格式错误！ (%1)\n").arg(failure.message()));
        return 1;
    }
    print(out, progress.label() + QLatin1Char('\n'));
    return 0;
}

} // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    QString database = QString::fromLatin1(catalogue::CatalogueDatabase::defaultFileName);
    QStringList rest;
    try {
        for (int i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h")) {
                print(out, QString::fromUtf8(usage));
                return 0;
            }
            if (arguments[i] == QLatin1String("--db") && rest.isEmpty()) {
                if (++i >= arguments.size())
                    throw UsageError(QStringLiteral("--db needs a FILE"));
                database = arguments[i];
            } else {
                rest << arguments[i];
            }
        }
        if (rest.isEmpty())
            throw UsageError(QStringLiteral("no command given"));
        const QString command = rest.takeFirst();
        return runCommand(database, command, rest, out, err);
    } catch (const UsageError& error) {
        print(err, QStringLiteral("korvane-cli: %1\n%2").arg(error.message(), QString::fromUtf8(usage)));
        return 2;
    } catch (const Error& error) {
        print(err, QStringLiteral("korvane-cli: %1\n").arg(error.message()));
        return 1;
    }
}

} // namespace korvane::cli
