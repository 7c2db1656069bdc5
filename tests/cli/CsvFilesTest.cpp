/*
 * Seeds a catalogue with component rows, runs korvane-cli against it and compares the bytes,
 * messages and exit codes it leaves. The fixture holds a catalogue on the engine under test and a
 * temporary folder; seed() fills a catalogue through an exchange file, cli() runs a command on the
 * fixture's catalogue, and on() runs one on a catalogue the test names. Exchange exports serve as
 * the measure of what a table holds, so two tables are compared by the bytes of their exports.
 * Catalogue state carries over between the runs of one test, which is why several of them clear
 * the table before importing again.
 */
#include "QtPrinters.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

// CSV files through korvane-cli, run as the separate program a user starts, on each engine.
namespace {

using korvane::exchange::Value;
using korvane::testing::CliOutcome;
using korvane::testing::runCli;
using Rows = std::vector<std::vector<Value>>;

// A file that cannot be opened reads as an empty array, just as an empty file does, so a missing
// file shows up as a mismatch with the bytes a test expects.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file, so a loop can reuse one name for each of its
// cases. The file is closed on return, before any program is started to read it. A failed
// assertion here leaves only this helper; the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The Value is present even for "", which keeps an empty text apart from the null that
// std::nullopt stands for.
Value text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Components whose values need every care a CSV file takes: a comma, quotes, line breaks of
// each kind, a null, an empty text, a date and time, and text of another script.
const Rows awkwardRows = {
    {text("BC847B"), text("1F"), text("SOT-23"), text("NPN, 45V 100mA"), text("The \"B\" grade\r\nhFE 200-450"),
        text("2020-01-02T03:04:05")},
    {text("BZX84C5V1"), text("Z2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {text("三极管,\"x\""), text(""), text("SOT-323"), text("line\nbreak"), text("cr\ronly"),
        text("1999-12-31T23:59:59")},
    {text("TL431"), text("431"), text("SOT-23"), text(""), text(",,,"), text("2021-06-15T00:00:00")},
};

class CsvFilesTest : public ::testing::Test, public ::testing::WithParamInterface<korvane::testing::Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_server, GetParam());
        // A fatal failure in SetUp keeps the test's body from running, so no test builds paths on
        // a folder that was not made.
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    CliOutcome on(const QString& catalogue, const QStringList& arguments, korvane::testing::CliLimits limits = {})
    {
        return runCli(QStringList {QStringLiteral("--db"), catalogue} + arguments, std::move(limits));
    }
    CliOutcome cli(const QStringList& arguments, korvane::testing::CliLimits limits = {})
    {
        return on(m_server.location(), arguments, std::move(limits));
    }
    // What the command writes on its standard output, byte for byte.
    QByteArray output(const QStringList& arguments)
    {
        // The encoded path is kept in a variable of its own because constData() points into it,
        // and that pointer must stay valid until the run has ended.
        const QByteArray file = path("output").toLocal8Bit();
        korvane::testing::CliLimits limits;
        limits.standardOutput = file.constData();
        const CliOutcome run = cli(arguments, limits);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return fileBytes(path("output"));
    }
    // The rows, imported into the catalogue from an exchange file.
    void seed(const Rows& rows) { seed(rows, m_server.location()); }
    // QSaveFile puts the file under its name only at commit(), so the writer must finish and the
    // commit succeed before the import can find it. Rows are added to what the catalogue already
    // has. The file seed.ktz stays in the folder, where a test can read the seeded rows back.
    void seed(const Rows& rows, const QString& catalogue)
    {
        QSaveFile out(path("seed.ktz"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        korvane::exchange::RecordsetWriter writer(out, korvane::exchange::componentColumns());
        for (const auto& row : rows)
            writer.writeRow(row);
        writer.finish();
        ASSERT_TRUE(out.commit());
        const CliOutcome run = on(catalogue, {QStringLiteral("import"), path("seed.ktz")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }
    // The catalogue's table as its exchange file holds it.
    QByteArray exchangeExport(const QString& catalogue, const char* name)
    {
        // The status is checked with EXPECT because ASSERT cannot be used in a function that
        // returns a value; after a failed export the bytes are returned all the same.
        const CliOutcome run = on(catalogue, {QStringLiteral("export"), path(name)});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return fileBytes(path(name));
    }

    korvane::testing::FreshCatalogue m_server;
    QTemporaryDir m_dir;
};

// Python's csv module, an independent reader of the file: its rows as JSON.
QJsonArray pythonReading(const QString& file)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    // The utf-8-sig encoding drops the byte order mark, which would otherwise become part of the
    // first column name, and newline='' keeps the line breaks inside quoted values as they are.
    // json.dumps writes other scripts as ASCII escapes, so the output does not depend on Python's
    // locale.
    const CliOutcome run = korvane::testing::runProgram(
        python, {QStringLiteral("-c"),
                    QStringLiteral("import csv, json, sys\n"
                                   "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f))))\n"),
                    file});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

} // namespace

TEST_P(CsvFilesTest, AnExportIsReadByPythonsCsvModuleWithTheTablesValues)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        // Where the fixtures are required a missing python3 fails the test; elsewhere the test is
        // skipped.
        if (KORVANE_FIXTURES_REQUIRED)
            FAIL() << "python3 is not installed (scripts/setup.sh --test installs it)";
        GTEST_SKIP() << "python3 is not installed";
    }
    seed(awkwardRows);
    const CliOutcome run = cli({QStringLiteral("export"), path("parts.csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QByteArray bytes = fileBytes(path("parts.csv"));
    // The byte order mark is a literal of its own: written together, \xBF would take the E of
    // E_TYPE as another hex digit.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "E_TYPE,E_MARKING,E_PACKAGE,E_FUNCTION,E_DESCRIPTION,E_UPDATE\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    // What the table holds, as the exchange file gives it: a null is an empty field, and a date
    // and time has a space for the T.
    const korvane::exchange::Recordset table = korvane::exchange::readRecordsetFile(path("seed.ktz"));
    std::vector<QStringList> expected;
    for (const auto& row : Rows(table.rows)) {
        QStringList values;
        for (const Value& value : row)
            values << value.value_or(QString());
        // Only the sixth column, E_UPDATE, is changed, so a T in a name such as TL431 stays.
        // 2020-01-02T03:04:05 becomes 2020-01-02 03:04:05, and a null, already an empty string
        // here, stays empty.
        values[5].replace(QLatin1Char('T'), QLatin1Char(' '));
        expected.push_back(values);
    }
    const QJsonArray read = pythonReading(path("parts.csv"));
    // The header makes one row more than the table: four seeded rows give five. This must hold
    // before read[0] and the rows after it are used.
    ASSERT_EQ(read.size(), qsizetype(expected.size() + 1));
    EXPECT_EQ(read[0].toVariant().toStringList(),
        QStringList({"E_TYPE", "E_MARKING", "E_PACKAGE", "E_FUNCTION", "E_DESCRIPTION", "E_UPDATE"}));
    std::vector<QStringList> rows;
    for (qsizetype i = 1; i < read.size(); ++i)
        rows.push_back(read[i].toVariant().toStringList());
    // Both sides are sorted, so the comparison is of the rows and not of the order the export
    // wrote them in.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}

// A CSV file exported and imported into an empty catalogue gives the table the exchange file's
// round trip gives, byte for byte in its exchange file.
TEST_P(CsvFilesTest, TheRoundTripThroughCsvGivesTheTableTheExchangeFilesGives)
{
    const QString source = path("source.mdb");
    const CliOutcome made
        = on(source, {QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    // The awkward rows join the sample's, so the round trip covers ordinary and difficult values
    // in one table.
    seed(awkwardRows, source);
    const QByteArray original = exchangeExport(source, "original.ktz");
    ASSERT_EQ(on(source, {QStringLiteral("export"), path("table.csv")}).status, 0);

    // The fixture's catalogue is still empty here, so each row it holds afterwards came from the
    // CSV file, and the count reported must equal the rows of the original.
    CliOutcome run = cli({QStringLiteral("import"), path("table.csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("导入新数据%1条\n").arg(korvane::exchange::readRecordset(original).rows.size()));
    const QByteArray throughCsv = exchangeExport(m_server.location(), "through-csv.ktz");
    // Without this the rows from the CSV file would still be there, and the second export would
    // say nothing about the exchange file's import.
    ASSERT_EQ(cli({QStringLiteral("clear")}).status, 0);
    ASSERT_EQ(cli({QStringLiteral("import"), path("original.ktz")}).status, 0);
    const QByteArray throughExchange = exchangeExport(m_server.location(), "through-exchange.ktz");
    EXPECT_EQ(throughCsv, throughExchange);
    EXPECT_EQ(throughCsv, original);

    // Imported again, the file adds nothing.
    run = cli({QStringLiteral("import"), path("table.csv")});
    EXPECT_EQ(run.out, QStringLiteral("导入新数据0条\n")) << run.err.toStdString();
    // The table's CSV file is the same from either engine.
    ASSERT_EQ(cli({QStringLiteral("export"), path("again.csv")}).status, 0);
    EXPECT_EQ(fileBytes(path("again.csv")), fileBytes(path("table.csv")));
}

// A file the table cannot take whole is refused with the data file's message and the line of
// its fault, and adds nothing, not even its rows before the fault.
TEST_P(CsvFilesTest, ARefusedFileAddsNothingAndNamesTheLineOfItsFault)
{
    // With one row already in the table, a refused import that emptied or replaced it would show
    // as well as one that added to it.
    seed({awkwardRows[0]});
    const QByteArray before = exchangeExport(m_server.location(), "before.ktz");
    struct Case
    {
        // The whole text of the CSV file, not its name.
        const char* file;
        // A part of the message, looked for anywhere in the error output, beginning with the line
        // number.
        const char* reason;
    };
    const Case cases[] = {
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\n123456789012345678901,2\r\n", "第 3 行：E_TYPE 的值有 21 个字符"},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\nNEW2,12345678901\r\n", "第 3 行：E_MARKING 的值有 11 个字符"},
        {"E_TYPE,E_UPDATE\r\nNEW1,2020-01-02 03:04:05\r\n\"NEW\r\n2\",2020-02-30 00:00:00\r\n",
            "第 3 行：“2020-02-30 00:00:00”不是"},
        {"E_TYPE,E_UPDATE\r\nNEW1,2020-01-02T03:04:05\r\nNEW2,2020-01-02T03:04:05.5\r\n",
            "第 3 行：“2020-01-02T03:04:05.5”带有不足一秒的部分"},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\n\"NEW2,2\r\n", "第 3 行：这一行开始的带引号的值到文件末尾也没有结束"},
        {"E_TYPE,E_MARKING\r\nNEW1,1\r\nNEW2,2,3\r\n", "第 3 行：这一行的值比首行的 2 个列名多"},
        {"E_MARKING,E_PACKAGE\r\n1,SOT-23\r\n", "第 1 行：首行的列名中没有 E_TYPE"},
    };
    for (const Case& c : cases) {
        writeFile(path("bad.csv"), c.file);
        const CliOutcome run = cli({QStringLiteral("import"), path("bad.csv")});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("数据文件格式错误！ (CSV 文件 %1 ").arg(path("bad.csv"))))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        EXPECT_EQ(exchangeExport(m_server.location(), "after.ktz"), before) << c.file;
    }
}

TEST_P(CsvFilesTest, ColumnsAreFoundByTheirNamesAndThoseTheTableHasNotAreNamedOnce)
{
    struct Case
    {
        const char* file;
        const char* said;
    };
    // The cases run in order on one table. In the first, e_marking and E_Type match whatever their
    // case, and Note and NOTE count as one unknown column, named as first written. The second ends
    // its lines with a bare line feed and repeats BC847B with 1F from the first, so only the row
    // with 1G is new and the count is 1.
    const Case cases[] = {
        {"e_marking,Note,E_Type,NOTE,Maker\r\n1F,n,BC847B,m,NXP\r\nZ2,,BZX84C5V1,,\r\n",
            "导入新数据2条（忽略了不认识的列：Note、Maker）\n"},
        {"E_TYPE,e_marking\nBC847B,1F\nBC847B,1G\n", "导入新数据1条\n"},
    };
    for (const Case& c : cases) {
        writeFile(path("columns.csv"), c.file);
        const CliOutcome run = cli({QStringLiteral("import"), path("columns.csv")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QString::fromUtf8(c.said));
    }
    // The rows of both cases are listed together. Columns the files did not have come out as null,
    // which the listing prints as \N.
    const CliOutcome listed = cli({QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("B")});
    EXPECT_EQ(listed.out, QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE\n"
                                         "BC847B\t1F\t\\N\t\\N\t\\N\t\\N\n"
                                         "BC847B\t1G\t\\N\t\\N\t\\N\t\\N\n"
                                         "BZX84C5V1\tZ2\t\\N\t\\N\t\\N\t\\N\n"));
}

// --format says what the name cannot: for the standard streams and names of other extensions.
TEST_P(CsvFilesTest, FormatNamesTheFormatOfStreamsAndOtherNames)
{
    seed(awkwardRows);
    ASSERT_EQ(cli({QStringLiteral("export"), path("parts.csv")}).status, 0);
    const QByteArray csv = fileBytes(path("parts.csv"));

    EXPECT_EQ(
        output({QStringLiteral("export"), QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("csv")}),
        csv);
    // The format's name is accepted in capitals and after an equals sign, and it decides for an
    // extension that says nothing.
    CliOutcome run = cli({QStringLiteral("export"), path("parts.txt"), QStringLiteral("--format=CSV")});
    EXPECT_EQ(fileBytes(path("parts.txt")), csv);
    // The option wins over the extension: a file named .csv holds the exchange format's bytes.
    run = cli({QStringLiteral("export"), path("named.csv"), QStringLiteral("--format"), QStringLiteral("ktz")});
    EXPECT_EQ(fileBytes(path("named.csv")), exchangeExport(m_server.location(), "parts.ktz"));

    // The search's rows as the export writes the table's.
    EXPECT_EQ(output({QStringLiteral("search"), QStringLiteral("--type"), QString(), QStringLiteral("--format"),
                  QStringLiteral("csv")}),
        csv);
    // A search for similar codes adds a MATCH column at the end. The four null columns between Z2
    // and exact are empty fields, hence the five commas.
    EXPECT_EQ(output({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("Z2"),
                  QStringLiteral("--similar"), QStringLiteral("--format"), QStringLiteral("csv")}),
        QByteArray("\xEF\xBB\xBF"
                   "E_TYPE,E_MARKING,E_PACKAGE,E_FUNCTION,E_DESCRIPTION,E_UPDATE,MATCH\r\n"
                   "BZX84C5V1,Z2,,,,,exact\r\n"));

    // Rows the table already has are not counted as new, so it is cleared before each import for
    // the count to be 4.
    ASSERT_EQ(cli({QStringLiteral("clear")}).status, 0);
    korvane::testing::CliLimits fromFile;
    fromFile.standardInput = path("parts.csv");
    run = cli(
        {QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("csv")}, fromFile);
    EXPECT_EQ(run.out, QStringLiteral("导入新数据4条\n")) << run.err.toStdString();
    ASSERT_EQ(cli({QStringLiteral("clear")}).status, 0);
    run = cli({QStringLiteral("import"), path("parts.txt"), QStringLiteral("--format"), QStringLiteral("csv")});
    EXPECT_EQ(run.out, QStringLiteral("导入新数据4条\n")) << run.err.toStdString();

    // An unknown format, a format the search does not write and a command that takes no format are
    // all usage errors: they end with status 2, where a refused data file ends with 1.
    for (const QStringList& wrong :
        {QStringList {QStringLiteral("export"), path("x.csv"), QStringLiteral("--format=xml")},
            QStringList {QStringLiteral("search"), QStringLiteral("--type=A"), QStringLiteral("--format=ktz")},
            QStringList {QStringLiteral("clear"), QStringLiteral("--format=csv")}}) {
        run = cli(wrong);
        EXPECT_EQ(run.status, 2) << wrong.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--format"))) << run.err.toStdString();
    }
}

// The tests take their engine from GetParam(), so they need this instantiation to run.
KORVANE_ON_EACH_ENGINE(CsvFilesTest);
