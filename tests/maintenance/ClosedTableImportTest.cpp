/*
 * Runs one import twice for each case, into a table left open and into one left closed, and
 * compares everything the two runs leave behind. import() does one run: it makes a fresh
 * catalogue, writes the exchange file, lets a second connection change or lock the table, calls
 * importFile and gathers an Outcome. The test body then sets the two outcomes side by side. Since
 * each run has a catalogue of its own, nothing carries over from one run or case to the next, and
 * rowids can be compared directly.
 */
#include "Fixtures.h"
#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"
#include "support/RecordingProgress.h"
#include "support/Waiting.h"

#include <QSaveFile>
#include <functional>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::maintenance;
using exchange::Value;
using korvane::testing::Engine;
using korvane::testing::RecordingProgress;
using Tables = catalogue::CatalogueObjects::Tables;

// An import into a table dataset left closed (korvane-cli's, which shows no table and never reads
// the table's order) against one into the open table the window shows: the same rows in the
// same table byte for byte, rowids and all; the same count or the same failure; the same
// progress; the same wait for another program; and the connection told of every row written.
namespace {

// The values stand in the order of the INSERT's columns and of the file's columns, because both
// insert() and writeFile() go by place. A null pointer gives a null value and "" an empty text, so
// a case can put either in a key.
std::vector<Value> component(
    const char* type, const char* marking, const char* package = "SOT-23", const char* update = "2007-10-17T00:00:00")
{
    // Without the test for a null pointer the result would be a Value holding a QString, which
    // insert() would bind as text and not as null.
    const auto text = [](const char* value) { return value ? Value(QString::fromUtf8(value)) : Value(); };
    return {text(type), text(marking), text(package), QStringLiteral("function"), QStringLiteral("description"),
        text(update)};
}

// What another program does to the catalogue before the import: rows it adds, a trigger it
// puts on the table, a write it holds until the import waits for it.
struct Before
{
    std::vector<std::vector<Value>> rows;
    QString droppedWhen = QString(); // a trigger drops the rows an INSERT adds that match; none when null
    bool holdsTheTable = false;
};

struct Case
{
    const char* name;
    Before before;
    std::vector<std::vector<Value>> file;
    int added; // -1: the import fails
    // Below six, writeFile() cuts both the declared columns and each row to this many, so 4 leaves
    // out the description and the update.
    int columns = 6;
};

// Everything of an import that a caller, a reader or another program can see.
struct Outcome
{
    // Keeps -1 when importFile throws, as the assignment is then never reached; this is what
    // Case::added of -1 is compared with.
    int added = -1;
    QString failure;
    ImportFailed::Cause cause = ImportFailed::Cause::Other;
    QStringList labels;
    std::vector<int> bars;
    int counterRefreshes = 0;
    int repaints = 0;
    int finishedCalls = 0;
    int waits = 0;
    std::uint64_t writesNoted = 0;
    bool leftInTransaction = false;
    QList<QByteArray> table; // every row by rowid, each value's bytes, null apart from the empty text
};

class ClosedTableImportTest : public ::testing::TestWithParam<Engine>
{
protected:
    Outcome import(const Case& c, Tables tables)
    {
        korvane::testing::FreshCatalogue catalogue;
        Outcome outcome;
        // ADD_FAILURE with a return, because the ASSERT macros work only in functions that return
        // void.
        if (catalogue.make(GetParam()) != korvane::testing::FreshCatalogue::Outcome::Ready) {
            ADD_FAILURE() << "no catalogue";
            return outcome;
        }
        const QString file = catalogue.filePath(QStringLiteral("rows.ktz"));
        writeFile(file, c.file, c.columns);
        // Opened before the second connection adds its rows, so the import meets rows that came
        // after the table was opened.
        auto objects = catalogue::CatalogueObjects::open(
            catalogue::CatalogueDatabase::open(catalogue.location(), catalogue::Purpose::Edit), tables);
        auto other = db::open(catalogue.location(), db::Connection::Mode::OpenExisting);
        for (const auto& row : c.before.rows)
            insert(*other, row);
        if (!c.before.droppedWhen.isNull())
            korvane::testing::addDroppingTrigger(
                *other, QStringLiteral("Component"), QStringLiteral("INSERT"), c.before.droppedWhen);
        // Has to follow the inserts and the trigger: they are committed by then, so the later
        // rollBack gives up only the lock and not the rows the case depends on.
        if (c.before.holdsTheTable)
            other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
        db::Connection& connection = objects.ADOConnection1->connection();
        // Taken just before the import, so that the difference further down counts the import's
        // own writes and nothing from the setup.
        const std::uint64_t writesBefore = connection.writeCount(QStringLiteral("Component"));

        RecordingProgress progress;
        // Must be in place before importFile starts. In the case that holds the table, the import
        // can go on only once this callback has rolled the other connection back.
        korvane::testing::ReleaseWhenWaiting waits([&] { other->rollBack(); });
        try {
            outcome.added = importFile(*objects.ADOTable1, file, progress);
        } catch (const ImportFailed& failure) {
            // Each import has a catalogue of its own: its folder and name are told apart.
            outcome.failure = failure.message();
            outcome.failure.replace(catalogue.folder(), QStringLiteral("FOLDER"));
            if (catalogue.onServer())
                outcome.failure.replace(catalogue.databaseName(), QStringLiteral("DATABASE"));
            outcome.cause = failure.cause();
        }
        // The callback has usually ended the transaction already; this covers an import that
        // returned or failed without waiting.
        if (c.before.holdsTheTable && other->inTransaction())
            other->rollBack();
        // A closed table stays closed whatever the import did.
        EXPECT_EQ(objects.ADOTable1->active(), tables == Tables::Opened);
        outcome.labels = progress.labels;
        outcome.bars = progress.bars;
        outcome.counterRefreshes = progress.counterRefreshes;
        outcome.repaints = progress.repaints;
        outcome.finishedCalls = progress.finishedCalls;
        outcome.waits = waits.waits;
        outcome.writesNoted = connection.writeCount(QStringLiteral("Component")) - writesBefore;
        outcome.leftInTransaction = connection.inTransaction();
        // Read through the second connection, which sees only what the import committed.
        outcome.table = dump(*other);
        return outcome;
    }

private:
    static void writeFile(const QString& file, const std::vector<std::vector<Value>>& rows, int columns)
    {
        std::vector<exchange::Column> declared = exchange::componentColumns();
        declared.resize(std::size_t(columns));
        QSaveFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        exchange::RecordsetWriter writer(out, declared);
        // Each row is a copy, since resize would otherwise cut the case's own data, which the
        // second run needs again.
        for (auto row : rows) {
            row.resize(std::size_t(columns));
            writer.writeRow(row);
        }
        // The writer has to finish before commit, because QSaveFile puts the file in place under
        // its name only at commit.
        writer.finish();
        ASSERT_TRUE(out.commit());
    }

    static void insert(db::Connection& connection, const std::vector<Value>& row)
    {
        db::Statement insert = connection.prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, "
                                                                 "E_FUNCTION, E_DESCRIPTION, E_UPDATE) "
                                                                 "VALUES (?, ?, ?, ?, ?, ?)"));
        // Parameters count from 1 and the vector from 0, hence the i + 1.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i])
                insert.bindText(int(i) + 1, *row[i]);
            else
                insert.bindNull(int(i) + 1);
        }
        insert.step();
    }

    // Orders by rowid, under the name the engine gives it, so a difference in insertion order
    // shows up as well as one in content.
    static QList<QByteArray> dump(db::Connection& connection)
    {
        db::Statement rows = connection.prepare(
            QStringLiteral("SELECT %1, E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE "
                           "FROM Component ORDER BY %1")
                .arg(connection.sql().rowid()));
        QList<QByteArray> table;
        while (rows.step()) {
            QByteArray line = QByteArray::number(qlonglong(rows.int64(0)));
            for (int i = 1; i <= 6; ++i) {
                int length = 0;
                const char* bytes = rows.utf8(i, &length);
                // The quotes keep null and text apart: a null type with an empty marking reads
                // |null|'', and the text null would read |'null'.
                line += rows.isNull(i) ? QByteArray("|null") : "|'" + QByteArray(bytes, length) + '\'';
            }
            table << line;
        }
        return table;
    }
};

} // namespace

TEST_P(ClosedTableImportTest, GivesTheSameTableProgressAndFailuresAsTheOpenTable)
{
    korvane::testing::FreshCatalogue probe; // skips the cases without a test server
    KORVANE_MAKE_CATALOGUE(probe, GetParam());
    std::vector<Value> badDate = component("B", "2", "SOT-23", "yesterday");
    std::vector<Value> newBadDate = component("N", "9", "SOT-23", "tomorrow");
    // In the first case null and empty keys count as equal. BC847B/1F is there, the second
    // BAS16/A6 repeats, rows Y and Z match the null pair, and V repeats W's pair; 1FW, the first
    // BAS16 and W remain, which makes 3.
    const Case cases[] = {
        {"new, there and repeated pairs, null and empty keys",
            {{component("BC847B", "1F"), component(nullptr, nullptr, "X")}},
            {component("BC847B", "1F", "SOT-323"), component("BC847B", "1FW"), component("BAS16", "A6"),
                component("BAS16", "A6", "SOD-323"), component("", "", "Y"), component(nullptr, "", "Z"),
                component("Q", nullptr, "W"), component("Q", "", "V")},
            3},
        {"a refused row of a pair there is skipped", {{component("B", "2")}},
            {component("A", "1"), badDate, component("C", "3")}, 2},
        {"a refused row of a new pair ends it", {}, {component("A", "1"), newBadDate, component("C", "3")}, -1},
        {"a file of four columns", {}, {component("A", "1")}, -1, 4},
        {"a date with a fraction of a second", {},
            {component("A", "1"), component("F", "1", "SOT-23", "2020-01-01T10:00:00.5")}, -1},
        {"another program's trigger drops some", {{}, QStringLiteral("new.E_TYPE = 'B'")},
            {component("A", "1"), component("B", "2"), component("C", "3")}, -1},
        {"another program's trigger drops all", {{}, QStringLiteral("")}, {component("A", "1")}, -1},
        {"another program holds the table until the import waits", {{component("A", "1")}, {}, true},
            {component("A", "1"), component("B", "2")}, 1},
        {"an empty file", {{component("A", "1")}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome open = import(c, Tables::Opened);
        const Outcome closed = import(c, Tables::Closed);
        // Only the count is fixed by the case. Messages, labels and bars are compared between the
        // two runs, so a change that alters both alike passes here.
        EXPECT_EQ(open.added, c.added);
        EXPECT_EQ(closed.added, open.added);
        EXPECT_EQ(closed.failure, open.failure);
        EXPECT_EQ(closed.cause, open.cause);
        EXPECT_EQ(closed.labels, open.labels);
        EXPECT_EQ(closed.bars, open.bars);
        EXPECT_EQ(closed.counterRefreshes, open.counterRefreshes);
        EXPECT_EQ(closed.repaints, open.repaints);
        EXPECT_EQ(closed.finishedCalls, open.finishedCalls);
        EXPECT_EQ(closed.waits, open.waits);
        EXPECT_EQ(closed.writesNoted, open.writesNoted);
        EXPECT_FALSE(closed.leftInTransaction);
        EXPECT_FALSE(open.leftInTransaction);
        EXPECT_EQ(closed.table, open.table);
        // Two runs that never waited would also agree, at 0 and 0, so the wait itself is checked.
        if (c.before.holdsTheTable) {
            EXPECT_GT(open.waits, 0);
        }
    }
}

// A TEST_P suite runs only when instantiated; this supplies the Engine that GetParam() returns.
KORVANE_ON_EACH_ENGINE(ClosedTableImportTest);
