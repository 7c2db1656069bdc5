/*
 * Puts two writers on one catalogue and checks that neither loses nor repeats the other's work.
 * The import test runs two processes of the command-line program side by side; the others keep a
 * dataset open in this process while an SqlShell changes the same rows from outside. Those follow
 * one order: store a row, let the dataset read or edit it, change it through the shell, then post
 * or delete. What is left is read back apart from that dataset, so the checks see what was stored
 * and not only what it holds in memory.
 */
#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "core/Error.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/ExchangeFiles.h"
#include "support/OtherProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;

namespace {

// Runs a query that gives a single number, on a connection opened for this call alone. The result
// of step() is not looked at, so the query must return a row whatever the table holds, as SELECT
// count(*) does even on an empty one.
int count(const QString& database, const QString& sql)
{
    auto connection = db::open(database, db::Connection::Mode::OpenExisting);
    db::Statement query = connection->prepare(sql);
    query.step();
    return int(query.int64(0));
}

// Two programs on one catalogue, a file or a database on a server.
class ConcurrencyTest : public ::testing::TestWithParam<Engine>
{ };
KORVANE_ON_EACH_ENGINE(ConcurrencyTest);

} // namespace

// Two imports of one file into one catalogue at the same time: every pair is added once, and
// what each says it added adds up.
TEST_P(ConcurrencyTest, TwoImportsAtOnceAddEachPairOnce)
{
    FreshCatalogue catalogue;
    KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
    const QString database = catalogue.location();
    const QString file = catalogue.filePath(QStringLiteral("many.ktz"));
    constexpr int rows = 30000;
    // The type carries the row number, so all 30000 pairs differ, although there are only 13
    // markings: rows 0 and 13 share M0 but are T0 and T13. The number of rows is therefore also
    // the number of pairs expected in the table.
    korvane::testing::writeComponentFile(file, rows, [](int i) -> std::vector<exchange::Value> {
        return {QStringLiteral("T%1").arg(i), QStringLiteral("M%1").arg(i % 13), QStringLiteral("SOT-23"),
            QStringLiteral("function"), std::nullopt, std::nullopt};
    });
    // Opened once before either process starts, so that the two meet over adding rows and not over
    // setting up the tables.
    catalogue::CatalogueDatabase::open(database);

    QProcess first;
    QProcess second;
    const QStringList arguments {QStringLiteral("--db"), database, QStringLiteral("import"), file};
    // start() returns without waiting for the process to end, which lets the two imports overlap;
    // waiting for the first before starting the second would run them in turn.
    first.start(QStringLiteral(KORVANE_CLI), arguments);
    second.start(QStringLiteral(KORVANE_CLI), arguments);
    // -1 waits without a time limit. The wait also gives false when the program could not be
    // started.
    ASSERT_TRUE(first.waitForFinished(-1));
    ASSERT_TRUE(second.waitForFinished(-1));

    int reported = 0;
    static const QRegularExpression addedLine(QStringLiteral("导入新数据(\\d+)条"));
    for (QProcess* import : {&first, &second}) {
        const QString out = QString::fromUtf8(import->readAllStandardOutput());
        ASSERT_EQ(import->exitCode(), 0) << import->readAllStandardError().toStdString();
        const auto match = addedLine.match(out);
        ASSERT_TRUE(match.hasMatch()) << out.toStdString();
        reported += match.captured(1).toInt();
    }
    EXPECT_EQ(count(database, QStringLiteral("SELECT count(*) FROM Component")), rows);
    // The total alone could hide one pair stored twice and another missing, which still makes
    // 30000. Grouping by type and marking rules that out.
    EXPECT_EQ(count(database,
                  QStringLiteral(
                      "SELECT count(*) FROM (SELECT 1 FROM Component GROUP BY E_TYPE, E_MARKING HAVING count(*) > 1) "
                      "AS duplicates")),
        0);
    // A pair found already there must not be reported as added: if one import says 12000, the
    // other has to say 18000.
    EXPECT_EQ(reported, rows);
}

// A row edited here while another program changes it: a post may not overwrite what the other
// program wrote into the columns it changes, and must not lose the user's values either.
TEST_P(ConcurrencyTest, PostDoesNotOverwriteAChangeMadeElsewhere)
{
    // One statement run between edit() and post(), and what must come of it. The two expected
    // values are null where no row is left to read.
    struct Case
    {
        const char* name;
        const char* elsewhere;
        bool refused;
        const char* markingAfter;
        const char* functionAfter;
    };
    // In the second case the edit changes only the marking, so the post must leave the function
    // alone: writing the whole row would put NPN back over PNP. In the third the marking is
    // written but stays 1F, which is no conflict, as values count and not the act of writing.
    const Case cases[] = {
        {"same column", "UPDATE Component SET E_MARKING = 'OTHER'", true, "OTHER", "NPN"},
        {"other column", "UPDATE Component SET E_FUNCTION = 'PNP'", false, "MINE", "PNP"},
        {"same value twice", "UPDATE Component SET E_MARKING = E_MARKING", false, "MINE", "NPN"},
        {"row deleted", "DELETE FROM Component", true, nullptr, nullptr},
    };
    const QString rowLost = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
    for (const Case& c : cases) {
        // The statements have no WHERE, so each case gets a catalogue of its own, holding just the
        // one row being edited.
        FreshCatalogue catalogue;
        KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
        const QString database = catalogue.location();
        auto objects = catalogue::CatalogueObjects::open(database);
        dataset::TableDataset& table = *objects.ADOTable1;
        table.append();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BC847B"));
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("1F"));
        table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN"));
        table.post();

        // The edit has to begin before the shell runs, so that it starts from the marking 1F and
        // the change comes in behind it.
        table.edit();
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("MINE"));
        korvane::testing::SqlShell other(database);
        other.run(QString::fromLatin1(c.elsewhere) + QLatin1Char(';'));

        if (c.refused) {
            try {
                table.post();
                ADD_FAILURE() << c.name << ": posted over the other program's change";
            } catch (const Error& error) {
                EXPECT_EQ(error.message(), rowLost) << c.name;
            }
            // A refused post leaves the dataset in its edit with MINE still in the field, so the
            // user can try again or cancel.
            EXPECT_EQ(table.state(), dataset::Dataset::State::Edit) << c.name;
            EXPECT_EQ(table.fieldByName(QStringLiteral("E_MARKING")).asString(), QStringLiteral("MINE")) << c.name;
            table.cancel();
        } else {
            EXPECT_NO_THROW(table.post()) << c.name;
        }
        // Holds for both outcomes: a transaction left open by a refused post could keep other
        // programs from writing.
        EXPECT_FALSE(objects.ADOConnection1->connection().inTransaction()) << c.name;
        if (c.markingAfter) {
            EXPECT_EQ(other.run(QStringLiteral("SELECT E_MARKING || '|' || E_FUNCTION FROM Component;")),
                QStringLiteral("%1|%2").arg(QLatin1String(c.markingAfter), QLatin1String(c.functionAfter)))
                << c.name;
        }
    }
}

// A row shown here while another program changes it: deleting it may not take the other
// program's change with it unseen. A refused delete keeps the row and shows it as it now is, so
// that a second delete, made having seen it, goes.
TEST_P(ConcurrencyTest, DeleteDoesNotTakeAChangeMadeElsewhere)
{
    struct Case
    {
        const char* name;
        const char* elsewhere;
        bool refused;
        const char* packageAfter; // what the row shows after a refused delete; null: it is gone
    };
    // Description and time stamp are changed while the package stays SOT-23, so the delete must
    // compare more than the column checked here. An empty packageAfter stands for a row that is
    // gone from the table but still has its place in the view.
    const Case cases[] = {
        {"nothing changed", "SELECT 1", false, nullptr},
        {"package changed", "UPDATE Component SET E_PACKAGE = 'SOT-323'", true, "SOT-323"},
        {"description changed", "UPDATE Component SET E_DESCRIPTION = 'dual'", true, "SOT-23"},
        {"time stamp set", "UPDATE Component SET E_UPDATE = '2024-05-06 07:08:09'", true, "SOT-23"},
        {"same value written", "UPDATE Component SET E_PACKAGE = E_PACKAGE", false, nullptr},
        {"row deleted", "DELETE FROM Component", true, ""},
    };
    const QString rowLost = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCatalogue catalogue;
        KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
        const QString database = catalogue.location();
        auto objects = catalogue::CatalogueObjects::open(database);
        dataset::TableDataset& table = *objects.ADOTable1;
        table.append();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAV99"));
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("A7"));
        table.fieldByName(QStringLiteral("E_PACKAGE")).setValue(QStringLiteral("SOT-23"));
        table.post();
        // Read as another copy of the program reads it, and shown.
        auto shown = catalogue::CatalogueObjects::open(database);
        dataset::TableDataset& view = *shown.ADOTable1;
        const int package = view.fieldByName(QStringLiteral("E_PACKAGE")).index();
        // The view must have read the row before the shell changes it; otherwise it would already
        // hold the new values and there would be no conflict to find.
        ASSERT_EQ(view.displayValue(0, package).toString(), QStringLiteral("SOT-23"));

        korvane::testing::SqlShell other(database);
        other.run(QString::fromLatin1(c.elsewhere) + QLatin1Char(';'));
        if (!c.refused) {
            EXPECT_NO_THROW(view.remove());
            EXPECT_EQ(view.recordCount(), 0);
            EXPECT_EQ(korvane::testing::countRows(database), 0);
            continue;
        }
        try {
            view.remove();
            ADD_FAILURE() << "deleted over the other program's change";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), rowLost);
        }
        EXPECT_EQ(view.recordCount(), 1);
        EXPECT_EQ(view.recNo(), 1);
        EXPECT_EQ(view.damage(), nullptr);
        EXPECT_FALSE(shown.ADOConnection1->connection().inTransaction());
        EXPECT_EQ(view.displayValue(0, package).toString(), QString::fromLatin1(c.packageAfter));
        // Null was dealt with by the continue above, so the pointer can be read here. With an
        // empty text the other program has already deleted the row, and there is nothing for a
        // second delete to remove.
        if (*c.packageAfter) {
            EXPECT_EQ(korvane::testing::countRows(database), 1);
            EXPECT_NO_THROW(view.remove());
            EXPECT_EQ(view.recordCount(), 0);
        }
        EXPECT_EQ(korvane::testing::countRows(database), 0);
    }
}

// The same for a package whose picture another program replaced, a picture being read by the
// length of its content until it is shown.
TEST_P(ConcurrencyTest, DeleteOfAPackageDoesNotTakeAPictureStoredElsewhere)
{
    FreshCatalogue catalogue;
    KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
    const QString database = catalogue.location();
    auto objects = catalogue::CatalogueObjects::open(database);
    dataset::TableDataset& packages = *objects.ADOTable2;
    packages.append();
    packages.fieldByName(QStringLiteral("PACKAGE")).setValue(QStringLiteral("SOT-23"));
    packages.fieldByName(QStringLiteral("IMAGE")).setValue(QByteArray("BM-old"));
    packages.post();
    auto shown = catalogue::CatalogueObjects::open(database);
    dataset::TableDataset& view = *shown.ADOTable2;
    // The size of the old picture, 6 bytes for BM-old, is taken before the shell stores one of 9
    // bytes.
    ASSERT_EQ(view.fieldByName(QStringLiteral("IMAGE")).contentSize(), 6);

    korvane::testing::SqlShell other(database);
    // The same bytes in each engine's notation: a blob literal for SQLite, the hex form of bytea
    // for PostgreSQL.
    other.run(GetParam() == Engine::SQLite ? QStringLiteral("UPDATE Package SET IMAGE = x'424d2d6e6577657374';")
                                           : QStringLiteral("UPDATE Package SET IMAGE = '\\x424d2d6e6577657374';"));
    EXPECT_THROW(view.remove(), Error);
    EXPECT_EQ(view.recordCount(), 1);
    // The refused delete must have brought the view up to date: it gives the new content, and the
    // delete that follows is made against that.
    EXPECT_EQ(view.fieldByName(QStringLiteral("IMAGE")).asBytes(), QByteArray("BM-newest"));
    EXPECT_NO_THROW(view.remove());
    EXPECT_EQ(view.recordCount(), 0);
    auto check = db::open(database, db::Connection::Mode::OpenExisting);
    db::Statement left = check->prepare(QStringLiteral("SELECT count(*) FROM Package"));
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.int64(0), 0);
}
