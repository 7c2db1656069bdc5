#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/QueryDataset.h"
#include "catalogue/search/Search.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/InProcessCli.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using korvane::testing::CliRun;

// korvane-cli search with the misread options, on a file and on a server.
class CliMisreadSearchTest : public ::testing::TestWithParam<korvane::testing::Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
        auto database = korvane::catalogue::CatalogueDatabase::open(m_catalogue.location());
        korvane::db::Statement insert = database->connection().prepare(
            QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES (?, ?, ?)"));
        for (const auto& [type, marking] : {std::pair {"Z01", "X1A"}, {"A01", "1A"}, {"a00", "IA"}, {"A02", "lA"},
                 {"B01", "6W"}, {"B02", "M9"}, {"B03", "GW"}, {"B04", "m9"}}) {
            insert.bind(1, QString::fromLatin1(type));
            insert.bind(2, QString::fromLatin1(marking));
            insert.bind(3, QStringLiteral("SOT-23"));
            insert.run();
            insert.reset();
        }
    }

    CliRun search(const QStringList& arguments)
    {
        return korvane::testing::runCliHere(
            QStringList {QStringLiteral("--db"), m_catalogue.location(), QStringLiteral("search")} + arguments);
    }

    korvane::testing::FreshCatalogue m_catalogue;
};

KORVANE_ON_EACH_ENGINE(CliMisreadSearchTest);

// Each row's type, marking and last column, line by line after the names.
QStringList typesMarkingsAndLast(const CliRun& run)
{
    QStringList rows;
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        rows << fields.front() + QLatin1Char(' ') + fields[1] + QLatin1Char(' ') + fields.back();
    }
    return rows;
}

} // namespace

// With an option, a last column MATCH, and the rows exact first, then similar, then rotated, each
// in type order (bytes: lower case after upper); the options may come before the column.
TEST_P(CliMisreadSearchTest, ListsExactThenSimilarThenRotatedRowsWithTheirMatch)
{
    const QString names = QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE\tMATCH");
    struct Case
    {
        QStringList arguments;
        QStringList rows;
    };
    const Case cases[] = {
        {{"--code", "1A", "--similar"}, {"A01 1A exact", "Z01 X1A exact", "A02 lA similar", "a00 IA similar"}},
        {{"--similar", "--code", "1a"}, {"A01 1A exact", "Z01 X1A exact", "A02 lA similar", "a00 IA similar"}},
        // A has no image upside down: only the plain reading.
        {{"--code", "1A", "--rotated"}, {"A01 1A exact", "Z01 X1A exact"}},
        {{"--code", "6W", "--rotated"}, {"B01 6W exact", "B02 M9 rotated", "B04 m9 rotated"}},
        {{"--code", "6W", "--rotated", "--similar"},
            {"B01 6W exact", "B03 GW similar", "B02 M9 rotated", "B04 m9 rotated"}},
        {{"--type", "b0", "--similar", "--rotated"}, {"B01 6W exact", "B02 M9 exact", "B03 GW exact", "B04 m9 exact"}},
        {{"--code", "QQ", "--similar"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliRun run = search(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
        EXPECT_EQ(run.out.section(QLatin1Char('\n'), 0, 0), names);
        EXPECT_EQ(typesMarkingsAndLast(run), c.rows);
        // The component's own columns as the plain search prints them, then the match.
        for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
            EXPECT_EQ(line.section(QLatin1Char('\t'), 2, 5), QStringLiteral("SOT-23\t\\N\t\\N\t\\N"))
                << line.toStdString();
    }

    // Without an option the output is the plain search's: no MATCH column.
    const CliRun plain = search({QStringLiteral("--code"), QStringLiteral("1A")});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE"));
    EXPECT_EQ(plain.out.count(QLatin1Char('\n')), 3);
    EXPECT_EQ(plain.out.section(QLatin1Char('\n'), 1, 1), QStringLiteral("A01\t1A\tSOT-23\t\\N\t\\N\t\\N"));
}

// The plain search prints the rows the window's query lists when the engine answers it, in the
// same order: both run the statement the one builder gives for the search.
TEST_P(CliMisreadSearchTest, PlainSearchPrintsTheRowsTheWindowsQueryLists)
{
    auto database = korvane::catalogue::CatalogueDatabase::open(m_catalogue.location());
    korvane::dataset::QueryDataset query(database->connection(), korvane::db::componentTable());
    using korvane::db::ComponentColumn;
    for (const auto& [column, text] :
        {std::pair {ComponentColumn::Marking, "1A"}, {ComponentColumn::Marking, "a"}, {ComponentColumn::Marking, ""},
            {ComponentColumn::Type, "0"}, {ComponentColumn::Type, "a0"}, {ComponentColumn::Type, "_0%"}}) {
        const QString option = column == ComponentColumn::Type ? QStringLiteral("--type") : QStringLiteral("--code");
        SCOPED_TRACE((option + QLatin1Char(' ') + QString::fromLatin1(text)).toStdString());
        query.close();
        query.setSearch(korvane::search::componentSearch(column, QString::fromLatin1(text)));
        query.open();
        QStringList listed;
        for (query.first(); !query.eof(); query.next())
            listed << query.fieldByName(QStringLiteral("E_TYPE")).asString() + QLatin1Char('\t')
                          + query.fieldByName(QStringLiteral("E_MARKING")).asString();
        const CliRun run = search({option, QString::fromLatin1(text)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        QStringList printed;
        for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
            printed << line.section(QLatin1Char('\t'), 0, 1);
        EXPECT_FALSE(listed.isEmpty());
        EXPECT_EQ(printed, listed);
    }
}

// What search does not take is a usage error: exit status 2, the fault in one line and where the
// usage is, on stderr.
TEST_P(CliMisreadSearchTest, RefusesOptionsWithoutAColumnOrTwice)
{
    for (const QStringList& arguments : {QStringList {"--similar"}, QStringList {"--code", "1A", "--colour"},
             QStringList {"--code"}, QStringList {"--rotated", "--code"}, QStringList {"--code", "1A", "--type", "B"},
             QStringList {"--code", "1A", "2A"}}) {
        const CliRun run = search(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("korvane-cli --help 查看用法\n"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 2) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

namespace {

// An example of a page: "$ korvane-cli ARGUMENTS | cut -f FIELDS" indented, then the lines it prints.
struct PageExample
{
    QStringList arguments;
    QList<int> fields; // 1 for the first; empty: every field
    QStringList lines;
};

QList<PageExample> examplesOf(const QString& page)
{
    QFile file(page);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    static const QRegularExpression command(QStringLiteral("^( +)\\$ korvane-cli ([^|]*?)(?: \\| cut -f([0-9,]+))?$"));
    QList<PageExample> examples;
    QString indent;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = command.match(line);
        if (match.hasMatch()) {
            indent = match.captured(1);
            PageExample example;
            example.arguments = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& field : match.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
                example.fields << field.toInt();
            examples << example;
        } else if (!indent.isEmpty() && line.startsWith(indent) && !line.trimmed().isEmpty()) {
            examples.back().lines << line.sliced(indent.size());
        } else {
            indent.clear();
        }
    }
    return examples;
}

} // namespace

// Every example of the README, docs/misread-codes.md and docs/command-line.md, on the sample
// components; among them the upside-down reading's rules, each with its example: a letter turned
// in both its cases (U for u, turned n), the look-alikes before the turning (5 read for S), % and
// _ kept as wildcards (6_ turned _9).
TEST(MisreadExamplesTest, EachExampleOfTheDocsPrintsWhatTheyShow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    korvane::testing::CliLimits here;
    here.workingDirectory = folder.path();
    ASSERT_EQ(korvane::testing::runCli(
                  {QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")}, here)
                  .status,
        0);
    QStringList run;
    for (const char* page : {"README.md", "docs/misread-codes.md", "docs/command-line.md"}) {
        const QList<PageExample> examples = examplesOf(QStringLiteral(KORVANE_SOURCE_DIR "/") + QLatin1String(page));
        EXPECT_FALSE(examples.isEmpty()) << page;
        for (const PageExample& example : examples) {
            SCOPED_TRACE(std::string(page) + ": " + example.arguments.join(QLatin1Char(' ')).toStdString());
            const korvane::testing::CliOutcome outcome = korvane::testing::runCli(example.arguments, here);
            ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
            QStringList printed;
            for (const QString& line : outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList fields = line.split(QLatin1Char('\t'));
                QStringList kept;
                for (const int field : example.fields)
                    kept << fields.value(field - 1);
                printed << (example.fields.isEmpty() ? line : kept.join(QLatin1Char('\t')));
            }
            EXPECT_EQ(printed, example.lines);
            run << example.arguments.join(QLatin1Char(' '));
        }
    }
    // The three rules' examples are among them.
    for (const char* rule :
        {"search --code U --rotated", "search --code 5W --similar --rotated", "search --code 6_ --rotated"})
        EXPECT_TRUE(run.contains(QLatin1String(rule))) << rule;
}
