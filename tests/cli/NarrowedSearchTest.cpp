#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "support/CliProcess.h"
#include "support/ComponentsWithPackages.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using korvane::testing::CliOutcome;

// korvane-cli search narrowed to a package, and of the type and the code at once, run as the
// program a user starts, on a file and on a server.
class CliNarrowedSearchTest : public ::testing::TestWithParam<korvane::testing::Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
        m_database = korvane::catalogue::CatalogueDatabase::open(m_catalogue.location());
        korvane::testing::addComponentsWithPackages(m_database->connection(),
            {{"MMBT3904", "1AM", "SOT-23"}, {"BC847B", "1F", "SOT-23"}, {"BC847BW", "1F", "SOT-323"},
                {"bc817", "6A", "sot-23"}, {"BC846", "IF", "SOT-23"}, {"BC9", "M1", "SOT-23"}, {"SS14", "SS14", "SMA"},
                {"O'NEIL", "1A", "O'PAK"}, {"BX1", "1B", std::nullopt}, {"BX2", "1C", ""}, {"BX3", "51", "SOT_23"}});
    }

    CliOutcome search(const QStringList& arguments)
    {
        return korvane::testing::runCli(
            korvane::testing::onCatalogue(m_catalogue.location(), QStringList {QStringLiteral("search")} + arguments));
    }

    // The engine's own statement: each column's LIKE, joined by AND, as the engine's dialect
    // matches them, in the table's order; each row as "TYPE MARKING PACKAGE".
    QStringList engineRows(const QList<std::pair<const char*, QString>>& conditions)
    {
        korvane::db::Connection& connection = m_database->connection();
        const korvane::db::Dialect& sql = connection.sql();
        QStringList where;
        for (const auto& [column, pattern] : conditions)
            where << sql.like(QLatin1String(column));
        korvane::db::Statement query = connection.prepare(
            QStringLiteral("SELECT E_TYPE, E_MARKING, E_PACKAGE FROM Component WHERE %1 ORDER BY %2")
                .arg(where.join(QStringLiteral(" AND ")), sql.keyOrder({"E_TYPE", "E_MARKING"})));
        for (int i = 0; i < conditions.size(); ++i)
            query.bindText(i + 1, conditions[i].second);
        QStringList rows;
        while (query.step())
            rows << query.text(0) + QLatin1Char(' ') + query.text(1) + QLatin1Char(' ')
                        + (query.isNull(2) ? QStringLiteral("\\N") : query.text(2));
        return rows;
    }

    korvane::testing::FreshCatalogue m_catalogue;
    std::unique_ptr<korvane::catalogue::CatalogueDatabase> m_database;
};

KORVANE_ON_EACH_ENGINE(CliNarrowedSearchTest);

// Each row printed as "TYPE MARKING PACKAGE", and its MATCH when the search prints one.
QStringList printedRows(const CliOutcome& run, bool match)
{
    QStringList rows;
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        rows << QStringList {fields[0], fields[1], fields[2]}.join(QLatin1Char(' '))
                    + (match ? QLatin1Char(' ') + fields.back() : QString());
    }
    return rows;
}

// The arguments without --package and its text, and that text, if it was given.
std::pair<QStringList, std::optional<QString>> withoutPackage(const QStringList& arguments)
{
    QStringList rest;
    std::optional<QString> package;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--package") && i + 1 < arguments.size())
            package = arguments[++i];
        else if (arguments[i].startsWith(QStringLiteral("--package=")))
            package = arguments[i].mid(qsizetype(sizeof("--package=") - 1));
        else
            rest << arguments[i];
    }
    return {rest, package};
}

} // namespace

// --package keeps the rows whose package the text matches as LIKE matches (letter case aside, %
// and _ wildcards, a quote itself, the empty text only the empty package, null never); --type
// with --code keeps those whose type and code both contain theirs; with --similar or --rotated the
// readings are of the code, the type and the package narrowing them. The rows of a plain search
// are those of the engine's own statement, in its order; a narrowed search's, misread or not, those
// of the same search without --package that the engine's own E_PACKAGE LIKE keeps.
TEST_P(CliNarrowedSearchTest, ListsOnlyTheRowsEveryConditionMatches)
{
    struct Case
    {
        QStringList arguments;
        QStringList rows;
        // The plain search's conditions, for the engine's own statement; none with a misread option.
        QList<std::pair<const char*, QString>> conditions = {};
    };
    const Case cases[] = {
        {{"--code", "1", "--package", "SOT-23"}, {"BC847B 1F SOT-23", "BC9 M1 SOT-23", "MMBT3904 1AM SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_PACKAGE", "SOT-23"}}},
        {{"--package", "sot-23", "--code", "1"}, {"BC847B 1F SOT-23", "BC9 M1 SOT-23", "MMBT3904 1AM SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_PACKAGE", "sot-23"}}},
        {{"--code", "1", "--package", "SOT-%"},
            {"BC847B 1F SOT-23", "BC847BW 1F SOT-323", "BC9 M1 SOT-23", "MMBT3904 1AM SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_PACKAGE", "SOT-%"}}},
        {{"--code", "1", "--package=SOT_23"},
            {"BC847B 1F SOT-23", "BC9 M1 SOT-23", "BX3 51 SOT_23", "MMBT3904 1AM SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_PACKAGE", "SOT_23"}}},
        {{"--code", "1", "--package", "O'PAK"}, {"O'NEIL 1A O'PAK"}, {{"E_MARKING", "%1%"}, {"E_PACKAGE", "O'PAK"}}},
        {{"--code", "1", "--package="}, {"BX2 1C "}, {{"E_MARKING", "%1%"}, {"E_PACKAGE", ""}}},
        {{"--type", "B", "--package", "%"},
            {"BC846 IF SOT-23", "BC847B 1F SOT-23", "BC847BW 1F SOT-323", "BC9 M1 SOT-23", "BX2 1C ", "BX3 51 SOT_23",
                "MMBT3904 1AM SOT-23", "bc817 6A sot-23"},
            {{"E_TYPE", "%B%"}, {"E_PACKAGE", "%"}}},
        {{"--type", "X", "--package", "SMA"}, {}, {{"E_TYPE", "%X%"}, {"E_PACKAGE", "SMA"}}},
        {{"--type", "BC", "--code", "1"}, {"BC847B 1F SOT-23", "BC847BW 1F SOT-323", "BC9 M1 SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_TYPE", "%BC%"}}},
        {{"--code", "f", "--type", "bc"}, {"BC846 IF SOT-23", "BC847B 1F SOT-23", "BC847BW 1F SOT-323"},
            {{"E_MARKING", "%f%"}, {"E_TYPE", "%bc%"}}},
        {{"--type", "BC", "--code", "1", "--package", "SOT-23"}, {"BC847B 1F SOT-23", "BC9 M1 SOT-23"},
            {{"E_MARKING", "%1%"}, {"E_TYPE", "%BC%"}, {"E_PACKAGE", "SOT-23"}}},
        {{"--code", "1F", "--similar", "--package", "SOT-23"}, {"BC847B 1F SOT-23 exact", "BC846 IF SOT-23 similar"}},
        {{"--type", "BC", "--code", "1F", "--similar"},
            {"BC847B 1F SOT-23 exact", "BC847BW 1F SOT-323 exact", "BC846 IF SOT-23 similar"}},
        {{"--code", "1W", "--rotated", "--type", "BC", "--package", "sot-23"}, {"BC9 M1 SOT-23 rotated"}},
        {{"--code", "1A", "--similar", "--rotated", "--package=SOT_23"}, {"MMBT3904 1AM SOT-23 exact"}},
        {{"--code", "1F", "--similar", "--rotated", "--package", "%23"},
            {"BC847B 1F SOT-23 exact", "BC847BW 1F SOT-323 exact", "BC846 IF SOT-23 similar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome run = search(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const bool match = c.conditions.isEmpty();
        EXPECT_EQ(run.out.section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE")
                + (match ? QStringLiteral("\tMATCH") : QString()));
        EXPECT_EQ(printedRows(run, match), c.rows);
        if (!match) {
            EXPECT_EQ(printedRows(run, false), engineRows(c.conditions));
        }
        // Narrowed, the same search lists the rows it lists without --package whose package the
        // engine's own E_PACKAGE LIKE matches, in the same order, misread ones too.
        const auto [unnarrowed, package] = withoutPackage(c.arguments);
        if (package) {
            const CliOutcome all = search(unnarrowed);
            ASSERT_EQ(all.status, 0) << all.err.toStdString();
            const QStringList ofPackage = engineRows({{"E_PACKAGE", *package}});
            QStringList kept;
            for (const QString& row : printedRows(all, match))
                if (ofPackage.contains(match ? row.section(QLatin1Char(' '), 0, -2) : row))
                    kept << row;
            EXPECT_EQ(printedRows(run, match), kept);
        }
    }
}
