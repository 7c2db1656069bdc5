/*
 * Checks how the datasets over Component (ADOTable1, and ADOQuery1 for its searches) and Package
 * (ADOTable2) read, locate, edit, post, delete and search. A dataset lists its rows from a
 * snapshot taken when it opens, so a test stores its starting rows before CatalogueObjects::open
 * and plays another program by changing the table on a second connection afterwards. What a post
 * or delete did is counted in the catalogue itself, not just read from the dataset that made the
 * change. Search results are compared with the rows and order that the engine's own statement
 * gives.
 */
#include "catalogue/dataset/SnapshotSearch.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/SearchStatements.h"
#include "core/Error.h"
#include "support/CatalogueFixture.h"
#include "support/OtherProgram.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <functional>

using namespace korvane;
using namespace korvane::catalogue;
using namespace korvane::dataset;
using namespace korvane::search;
using korvane::testing::CatalogueTest;
using korvane::testing::countRows;
using korvane::testing::Engine;

namespace {

// Reads the current row only, so it also tells where a move or a locate left the dataset.
QString typeOf(Dataset& dataset)
{
    return dataset.fieldByName(QStringLiteral("E_TYPE")).asString();
}

// With partialKey a value matches when it begins with the key, as "SOT" finds "SOT-23". With the
// default options the whole value has to be equal.
LocateOptions partial()
{
    LocateOptions options;
    options.partialKey = true;
    return options;
}

} // namespace

// The same cases on SQLite and on PostgreSQL.
class DatasetTest : public korvane::testing::OnEachEngine<CatalogueTest>
{ };
KORVANE_ON_EACH_ENGINE(DatasetTest);

TEST_P(DatasetTest, MissingCatalogueIsCreatedWithBothTablesEmpty)
{
    auto objects = CatalogueObjects::open(dbPath());
    // A server's location is no file, so the file must exist exactly when the engine is SQLite.
    EXPECT_EQ(onServer(), !QFile::exists(dbPath()));
    EXPECT_EQ(objects.ADOTable1->recordCount(), 0);
    // Without rows there is no current record: recNo() is -1 and eof() is true straight away.
    EXPECT_EQ(objects.ADOTable1->recNo(), -1);
    EXPECT_TRUE(objects.ADOTable1->eof());
    EXPECT_EQ(objects.ADOTable2->recordCount(), 0);

    auto connection = db::open(dbPath(), db::Connection::Mode::OpenExisting);
    // The server folds unquoted names to lower case, so the table is looked up as 'component' and
    // the column names are raised by upper(). A column with a length reads as varchar(20), one
    // without gives its data type alone, and coalesce leaves out a missing collation, which makes
    // the first column "KORVANE_ROW bigint".
    db::Statement info = connection->prepare(
        onServer() ? QStringLiteral(
            "SELECT upper(column_name), CASE WHEN character_maximum_length IS NULL THEN data_type "
            "ELSE 'varchar(' || character_maximum_length || ')' END || coalesce(' ' || collation_name, '') "
            "FROM information_schema.columns WHERE table_name = 'component' ORDER BY ordinal_position")
                   : QStringLiteral("SELECT name, type FROM pragma_table_info('Component')"));
    QStringList columns;
    while (info.step())
        columns << info.text(0) + QLatin1Char(' ') + info.text(1);
    // On a server the text columns compare byte by byte, as SQLite's do, and a hidden column is the rowid.
    EXPECT_EQ(columns.join(QStringLiteral(", ")),
        onServer() ? QStringLiteral("KORVANE_ROW bigint, E_TYPE varchar(20) C, E_MARKING varchar(10) C, "
                                    "E_PACKAGE varchar(10) C, E_FUNCTION varchar(50) C, E_DESCRIPTION text C, "
                                    "E_UPDATE timestamp without time zone")
                   : QStringLiteral("E_TYPE NVARCHAR(20), E_MARKING NVARCHAR(10), E_PACKAGE NVARCHAR(10), "
                                    "E_FUNCTION NVARCHAR(50), E_DESCRIPTION NTEXT, E_UPDATE DATETIME"));
}

TEST_P(DatasetTest, TableReadsInTypeOrderAndNextStopsOnLastRow)
{
    // The rows go in out of order, so the sorted list can only come from the dataset's order by
    // type.
    addComponents({{"BC847B", "1F"}, {"BAV99", "A7"}, {"MMBT3904", "1AM"}});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    QStringList types;
    for (table.first(); !table.eof(); table.next())
        types << typeOf(table);
    EXPECT_EQ(types, (QStringList {"BAV99", "BC847B", "MMBT3904"}));
    // The next() that ends the loop sets eof() but keeps the last row current, so the record
    // number is 3 and not 4. Another next() from there changes nothing.
    EXPECT_EQ(table.recNo(), 3);
    EXPECT_EQ(typeOf(table), QStringLiteral("MMBT3904"));
    table.next();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 3);
}

TEST_P(DatasetTest, PartialLocateFindsFirstInAscendingOrder)
{
    // In key order these are SC-70, SOT-23, SOT-23-5, SOT-23-6 and SOT-89, so the partial key
    // "SOT" has four matches and must stop on SOT-23.
    addPackages({"SOT-23-6", "SOT-23-5", "SOT-23", "SC-70", "SOT-89"});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& packages = *objects.ADOTable2;
    struct Case
    {
        const char* value;
        bool found;
        const char* current;
    };
    // The cases run in turn on one dataset and depend on their order. A locate that finds nothing
    // leaves the current row alone, so the three misses still show SOT-89, where the fourth case
    // stopped. The empty key does not count as the beginning of every name, and "sot-23" misses
    // because letters compare by their bytes.
    const Case cases[] = {
        {"SOT-23", true, "SOT-23"},
        {"SOT-23-5", true, "SOT-23-5"},
        {"SOT", true, "SOT-23"},
        {"SOT-89", true, "SOT-89"},
        {"TO-92", false, "SOT-89"},
        {"", false, "SOT-89"},
        {"sot-23", false, "SOT-89"},
        {"SC", true, "SC-70"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packages.locate(QStringLiteral("PACKAGE"), {QString::fromUtf8(c.value)}, partial()), c.found)
            << c.value;
        EXPECT_EQ(packages.fieldByName(QStringLiteral("PACKAGE")).asString(), QString::fromUtf8(c.current)) << c.value;
    }
}

TEST_P(DatasetTest, EmptyPartialKeyMatchesOnlyAnEmptyName)
{
    addPackages({"SOT-23", "", "SC-70"});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& packages = *objects.ADOTable2;
    // Starting from the last row makes recNo() 1 proof that the locate moved. The empty name sorts
    // before SC-70 and SOT-23, so it is record 1.
    packages.last();
    ASSERT_TRUE(packages.locate(QStringLiteral("PACKAGE"), {QString()}, partial()));
    EXPECT_EQ(packages.recNo(), 1);
    EXPECT_TRUE(packages.fieldByName(QStringLiteral("PACKAGE")).asString().isEmpty());
}

TEST_P(DatasetTest, LocateSeesRowsEditedAndAddedSinceTheOpen)
{
    // The type to be edited, MMBT3904, sorts last, and its new value BC846 sorts before the three
    // BC847 types. A locate that kept the old key, or the old place in the order, would therefore
    // give a wrong answer below.
    addComponents({{"BC847", "1H"}, {"BC847A", "1E"}, {"BC847B", "1F"}, {"MMBT3904", "1AM"}});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;

    // An edited type is found under its new value and no longer under its old one.
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("MMBT3904")}, partial()));
    table.edit();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BC846"));
    table.post();
    EXPECT_FALSE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("MMBT")}, partial()));
    // "BC84" now begins four types. BC846 is the first of them in key order, so the edited row is
    // found ahead of BC847.
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("BC84")}, partial()));
    EXPECT_EQ(typeOf(table), QStringLiteral("BC846"));

    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAS16"));
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("A6"));
    table.first(); // posts the appended row
    EXPECT_EQ(table.recordCount(), 5);
    // Column names are separated by semicolons, and the values follow in the same order.
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE; E_MARKING"), {QStringLiteral("BAS16"), QStringLiteral("A6")}));
    EXPECT_EQ(table.recNo(), 5); // new rows join the end of the snapshot
    // BAS16 is the last record of the snapshot but the first type in key order that begins with B.
    // Locate goes by key order, not by the place in the list.
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("B")}, partial()));
    EXPECT_EQ(typeOf(table), QStringLiteral("BAS16"));
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("BC847")}, partial()));
    // BC847, BC847A and BC847B all begin with the key, and the marking 1H shows that the shortest,
    // first in order, was taken.
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_MARKING")).asString(), QStringLiteral("1H"));
}

TEST_P(DatasetTest, MultiColumnLocateTreatsNullAsEmptyAndFindsTheFirstDuplicate)
{
    addComponents(
        {{"BAV99", "A7", "SOT-23", "first"}, {"BAV99", "A7", "SOT-23", "second"}, {"BAV99", "", "SOT-23", "blank"}});
    // The statement names only E_TYPE, so the marking of this row is null, unlike the empty
    // marking of the third BAV99.
    executeElsewhere(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('BAT54')"));
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    const QString keys = QStringLiteral("E_TYPE; E_MARKING");
    ASSERT_TRUE(table.locate(keys, {QStringLiteral("BAV99"), QStringLiteral("A7")}));
    // Two rows share both keys, and their functions tell them apart: the one stored first is
    // found.
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_FUNCTION")).asString(), QStringLiteral("first"));
    // An empty key value finds the null marking, and the field still reads as null afterwards:
    // only the comparison treats the two alike.
    ASSERT_TRUE(table.locate(keys, {QStringLiteral("BAT54"), QString()}));
    EXPECT_TRUE(table.fieldByName(QStringLiteral("E_MARKING")).isNull());
    // Without partialKey "A" is not enough for the marking A7. The miss leaves BAT54 current.
    EXPECT_FALSE(table.locate(keys, {QStringLiteral("BAV99"), QStringLiteral("A")}));
    EXPECT_EQ(typeOf(table), QStringLiteral("BAT54"));
}

TEST_P(DatasetTest, InsertShowsMinusOneAndMovesPostOrDrop)
{
    addComponents({{"BAV99", "A7"}, {"BC847B", "1F"}});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;

    table.insert();
    // The new row takes a display row, the third beside two stored ones, but has no record number
    // until it is posted.
    EXPECT_EQ(table.recNo(), -1);
    EXPECT_EQ(table.displayRowCount(), 3);
    table.last(); // unchanged: dropped
    EXPECT_EQ(table.recordCount(), 2);
    // Counted in the catalogue, since a row posted by mistake might not show in the dataset's own
    // count.
    EXPECT_EQ(countRows(dbPath()), 2);

    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("SS14"));
    table.first(); // changed: posted
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'SS14'")), 1);

    table.edit();
    table.first(); // an edit with nothing changed writes nothing
    EXPECT_EQ(table.state(), Dataset::State::Browse);
    table.edit();
    // Moving off a changed row posts it: next() writes A7X here without a call to post().
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("A7X"));
    table.next();
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_MARKING = 'A7X'")), 1);
}

TEST_P(DatasetTest, CancelAndDeleteKeepTheSnapshotRight)
{
    addComponents({{"A"}, {"B"}, {"C"}});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    // moveTo() counts rows from 0 and recNo() counts from 1, so this is B, record 2.
    table.moveTo(1);
    table.edit();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("Z"));
    table.cancel();
    EXPECT_EQ(typeOf(table), QStringLiteral("B"));
    // The cancelled value must not have reached the table either, not even for a moment that a
    // later cancel would hide.
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'Z'")), 0);

    // The row after the deleted one takes its place: of A, B and C, deleting the second leaves C
    // current as record 2.
    table.remove();
    EXPECT_EQ(typeOf(table), QStringLiteral("C"));
    EXPECT_EQ(table.recNo(), 2);
    table.remove(); // the last row: the one before becomes current
    EXPECT_EQ(typeOf(table), QStringLiteral("A"));
    // Deleting at the end sets eof() although A is current, as when next() runs past the last row.
    EXPECT_TRUE(table.eof());
    table.remove();
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_EQ(table.recNo(), -1);
    // With no current row there is nothing to delete, and the call throws rather than passing
    // silently.
    EXPECT_THROW(table.remove(), Error);
    EXPECT_EQ(countRows(dbPath()), 0);
}

// Rows another program deleted after the open read as blank and are no damage, whether a key
// column is null or not and whether the table or a search lists them. Edited they show what was
// shown and their post is refused; deleted, they are refused; the snapshot keeps them.
TEST_P(DatasetTest, RowsAnotherProgramDeletedReadBlankAndAreRefusedNotDamage)
{
    addComponents({{"A", "1"}, {"B", "2", "SOT-23"}, {"C", "3"}, {"D", "4"}});
    executeElsewhere(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('N', NULL)"));
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    QueryDataset& query = *objects.ADOQuery1;
    // A search for the empty text lists every row whose type is not null, so the query starts with
    // the same five rows as the table.
    query.setSearch(Search(QStringLiteral("E_TYPE"), QString()));
    query.open();
    const int package = table.fieldByName(QStringLiteral("E_PACKAGE")).index();
    // This read matters: the table dataset now remembers B's values, while D and N have not been
    // read by either dataset before they are deleted.
    EXPECT_EQ(table.displayValue(1, package).toString(), QStringLiteral("SOT-23")); // B, read before
    executeElsewhere(QStringLiteral("DELETE FROM Component WHERE E_TYPE IN ('B', 'D', 'N')"));

    // Neither snapshot gets shorter by the deletion, so both datasets still go through five
    // display rows.
    for (Dataset* dataset : {static_cast<Dataset*>(&table), static_cast<Dataset*>(&query)}) {
        SCOPED_TRACE(dataset->objectName().toStdString());
        QStringList shown;
        for (int row = 0; row < dataset->displayRowCount(); ++row)
            shown << dataset->displayValue(row, 0).toString();
        // The table still shows B, which it read before the deletion. The query had not read B and
        // shows a blank, and D and N are blank in both. None of it counts as damage, so damage()
        // stays null.
        EXPECT_EQ(shown, (QStringList {"A", dataset == &table ? "B" : "", "C", "", ""}));
        EXPECT_EQ(dataset->damage(), nullptr);
    }

    const QString refusal = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
    table.moveTo(1);
    // An edit of a deleted row can begin, because it starts from the remembered values. The
    // refusal comes only when the post finds no row to update.
    table.edit();
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_PACKAGE")).asString(), QStringLiteral("SOT-23"));
    table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN"));
    try {
        table.post();
        ADD_FAILURE() << "posted";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), refusal);
    }
    table.cancel();
    for (Dataset* dataset : {static_cast<Dataset*>(&table), static_cast<Dataset*>(&query)}) {
        SCOPED_TRACE(dataset->objectName().toStdString());
        // Row 3, counted from 0, is D, which another program deleted, so the delete finds no row
        // and must be refused.
        dataset->moveTo(3);
        try {
            dataset->remove();
            ADD_FAILURE() << "deleted";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), refusal);
        }
        // A refused delete takes nothing out of the snapshot, so five rows stay listed while the
        // table itself holds only A and C.
        EXPECT_EQ(dataset->recordCount(), 5);
        EXPECT_EQ(dataset->damage(), nullptr);
    }
    EXPECT_EQ(countRows(dbPath()), 2);
}

TEST_P(DatasetTest, TooLongValueIsRefusedNeverCut)
{
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    table.append();
    Field& type = table.fieldByName(QStringLiteral("E_TYPE"));
    // E_TYPE holds 20 characters: 20 is the longest value taken and 21 the shortest one refused.
    type.setValue(QString(20, QLatin1Char('X')));
    try {
        type.setValue(QString(21, QLatin1Char('Y')));
        FAIL() << "a 21-character type was taken";
    } catch (const Error& error) {
        // The message has to name the column and its limit, so that a user can tell which value to
        // shorten.
        EXPECT_TRUE(error.message().contains(QStringLiteral("E_TYPE"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("20"))) << error.message().toStdString();
    }
    // The refused value left the earlier one in the field, so the row can still be posted with its
    // 20 X's.
    EXPECT_EQ(type.asString(), QString(20, QLatin1Char('X')));
    table.post();
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("length(E_TYPE) = 20")), 1);
}

// A row another program's trigger drops without an error is not posted: the post fails naming the
// catalogue and why, the row stays in its insert, and neither the table nor the snapshot holds it.
TEST_P(DatasetTest, APostThatAnotherProgramsTriggerDropsFailsAndKeepsTheInsert)
{
    auto objects = CatalogueObjects::open(dbPath());
    const QString where = objects.ADOConnection1->connection().where();
    for (TableDataset* table : {objects.ADOTable1.get(), objects.ADOTable2.get()}) {
        const QString name = table->table().name;
        SCOPED_TRACE(name.toStdString());
        // Added after the datasets were opened, so the post itself has to notice that its row was
        // not stored.
        korvane::testing::addDroppingTrigger(dbPath(), name, QStringLiteral("INSERT"));
        table->append();
        table->fields(0).setValue(QStringLiteral("DROPPED"));
        try {
            table->post();
            // ADD_FAILURE lets the loop go on to cancel this row and test the other table, where a
            // fatal FAIL would leave the test here.
            ADD_FAILURE() << "posted";
        } catch (const db::Failure& failure) {
            EXPECT_EQ(failure.kind(), db::FailureKind::Dropped);
            EXPECT_TRUE(failure.message().contains(where)) << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(name)) << failure.message().toStdString();
        }
        // The row keeps its insert state, so the caller can try again or cancel. Cancelling drops
        // it, and the snapshot is empty as before.
        EXPECT_EQ(table->state(), Dataset::State::Insert);
        table->cancel();
        EXPECT_EQ(table->recordCount(), 0);
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        db::Statement count = other->prepare(QStringLiteral("SELECT count(*) FROM %1").arg(name));
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.int64(0), 0);
    }
}

TEST_P(DatasetTest, BlobStreamsNeedAnEditingState)
{
    addPackages({"SOT-23"});
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& packages = *objects.ADOTable2;
    Field& image = packages.fieldByName(QStringLiteral("IMAGE"));
    QBuffer source;
    source.setData(QByteArray("BM-not-really"));
    source.open(QIODevice::ReadOnly);
    // The field refuses the stream while the dataset only browses, and its value stays null.
    try {
        image.loadFromStream(source);
        FAIL() << "stored outside an edit";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    EXPECT_TRUE(image.isNull());

    packages.edit();
    // Position 2 is just after "BM", so the 11 bytes "-not-really" are stored.
    source.seek(2);
    image.loadFromStream(source); // from the stream's position to its end
    packages.post();
    const auto read = packages.createBlobStream(image, Dataset::BlobMode::Read);
    EXPECT_EQ(read->readAll(), QByteArray("-not-really"));

    // A second set of objects reads the catalogue afresh, so these bytes come from the stored row
    // and not from the dataset that posted them.
    auto objectsAgain = CatalogueObjects::open(dbPath());
    EXPECT_EQ(objectsAgain.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes(), QByteArray("-not-really"));
    // A null column still gives a stream to read from, one of size 0, so a reader needs no case of
    // its own for it.
    const auto empty = objectsAgain.ADOTable2->createBlobStream(
        objectsAgain.ADOTable2->fieldByName(QStringLiteral("OUTLINE")), Dataset::BlobMode::Read);
    EXPECT_EQ(empty->size(), 0);
}

TEST_P(DatasetTest, QueryEditsReachTheTable)
{
    addComponents({{"BC847B", "1F"}, {"MMBT3904", "1AM"}, {"BAV99", "A7"}});
    auto objects = CatalogueObjects::open(dbPath());
    QueryDataset& query = *objects.ADOQuery1;
    // The text is looked for anywhere in the column without regard to its place: "1" finds 1F and
    // 1AM but not A7.
    query.setSearch(Search(QStringLiteral("E_MARKING"), QStringLiteral("1")));
    query.open();
    ASSERT_EQ(query.recordCount(), 2);
    query.edit();
    query.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN"));
    query.post();
    query.first();
    query.remove();
    // The new row has no marking, so the search would not list it, yet a query posts it to the
    // table like any other row.
    query.append();
    query.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAS16"));
    query.post();
    // Three rows, less the deleted BC847B, plus BAS16.
    EXPECT_EQ(countRows(dbPath()), 3);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'BAS16'")), 1);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_FUNCTION = 'NPN'")), 0); // that row was the one deleted
}

// Rows another program deleted or added after the rows were listed are no damage: every row a
// dataset lists is read as the table has it now, and the snapshot stays as it was.
TEST_P(DatasetTest, EveryRowIsReadAsTheTableNowHoldsIt)
{
    addComponents({{"BC847B", "1F"}, {"MMBT3904", "1AM"}, {"BAV99", "A7"}, {"BAS16", "A61"}});
    auto objects = CatalogueObjects::open(dbPath());
    QueryDataset& query = *objects.ADOQuery1;
    query.setSearch(Search(QStringLiteral("E_MARKING"), QStringLiteral("1")));
    query.open();
    // 1F, 1AM and A61 contain a 1, and A7 does not.
    ASSERT_EQ(query.recordCount(), 3);
    TableDataset& table = *objects.ADOTable1;
    // The deleted row and the added one, with marking Z1, both match the search, so a fresh
    // reading of the table differs from the query's list by one row each way.
    executeElsewhere(QStringLiteral("DELETE FROM Component WHERE E_TYPE = 'MMBT3904'"));
    executeElsewhere(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('BZX84C5V1', 'Z1')"));
    // forEachRow() reads the table as it is now. The query keeps its condition, so BAV99 is
    // missing from its list, while the table's list has it.
    const auto types = [](Dataset& dataset) {
        QStringList seen;
        dataset.forEachRow([&](db::Statement& row) { seen << row.text(0); });
        return seen;
    };
    EXPECT_EQ(types(query), (QStringList {"BAS16", "BC847B", "BZX84C5V1"}));
    EXPECT_EQ(types(table), (QStringList {"BAS16", "BAV99", "BC847B", "BZX84C5V1"}));
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(table.recordCount(), 4);
    // Reading every row neither moved nor renewed the snapshot: its second row is still BC847B.
    query.moveTo(1);
    EXPECT_EQ(typeOf(query), QStringLiteral("BC847B"));
}

TEST_P(DatasetTest, AnotherCopySeesPostedRowsWhenItRereads)
{
    // Both copies are open before either writes, so each starts with an empty snapshot and can
    // learn of the other's rows only by reading again.
    auto first = CatalogueObjects::open(dbPath());
    auto second = CatalogueObjects::open(dbPath());
    first.ADOTable1->append();
    first.ADOTable1->fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BSS138"));
    first.ADOTable1->post();
    second.ADOTable2->append();
    second.ADOTable2->fieldByName(QStringLiteral("PACKAGE")).setValue(QStringLiteral("SOT-23"));
    second.ADOTable2->post();

    EXPECT_EQ(second.ADOTable1->recordCount(), 0); // a static cursor until it re-reads
    second.ADOTable1->close();
    second.ADOTable1->open();
    EXPECT_EQ(second.ADOTable1->recordCount(), 1);
    // Switching Active off and on reads the table again, just as close() and open() do.
    first.ADOTable2->setActive(false);
    first.ADOTable2->setActive(true);
    EXPECT_EQ(first.ADOTable2->fieldByName(QStringLiteral("PACKAGE")).asString(), QStringLiteral("SOT-23"));
}

namespace {

struct ForeignFile
{
    // The name marks a case in failure texts, the content is the whole file, and the reason is a
    // piece of text that the refusal has to contain.
    const char* name;
    QByteArray content;
    const char* reason;
};

// Runs the SQL in a new SQLite file and returns the file's bytes. The inner block closes the
// connection before the bytes are read, so that the file is complete and no longer held open.
QByteArray sqliteFileWith(const QString& path, const char* sql)
{
    {
        sqlite::Connection connection(path, sqlite::Connection::Mode::Create);
        connection.execute(sql);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    file.close();
    // The callers share one path. If the file stayed, the next call would meet the tables of the
    // one before, and its CREATE TABLE would fail.
    QFile::remove(path);
    return bytes;
}

} // namespace

// Runs on files only, because each case writes the catalogue's bytes itself. Each has to be
// refused with the file's name and a reason that fits, and the file has to stay as it was, byte
// for byte.
TEST_F(CatalogueTest, ForeignOrDamagedFileIsRefusedUnchanged)
{
    const QString scratch = m_catalogue.filePath(QStringLiteral("scratch.db"));
    QByteArray jet(2048, '\0');
    // The length is passed because the text contains zero bytes: taken as a plain C string it
    // would end at the first one and be empty.
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    const QByteArray otherTables = sqliteFileWith(scratch, "CREATE TABLE Parts (name TEXT)");
    // Both tables have the right names, but Component has two of its six columns, so checking
    // names alone would let it through.
    const QByteArray otherColumns
        = sqliteFileWith(scratch, "CREATE TABLE Component (E_TYPE TEXT, E_MARKING TEXT);"
                                  "CREATE TABLE Package (PACKAGE TEXT, IMAGE BLOB, OUTLINE BLOB)");
    // The datasets find a row again by its rowid, which a WITHOUT ROWID table does not have, so
    // right names and columns are not enough.
    const QByteArray withoutRowid = sqliteFileWith(scratch,
        "CREATE TABLE Component (E_TYPE TEXT PRIMARY KEY, E_MARKING TEXT, E_PACKAGE TEXT, E_FUNCTION TEXT, "
        "E_DESCRIPTION TEXT, E_UPDATE TEXT) WITHOUT ROWID;"
        "CREATE TABLE Package (PACKAGE TEXT, IMAGE BLOB, OUTLINE BLOB)");
    // Selecting from this view gives the right columns, so only a check of what kind of object
    // Component is can refuse it.
    const QByteArray aView = sqliteFileWith(scratch,
        "CREATE TABLE Parts (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE);"
        "CREATE VIEW Component AS SELECT * FROM Parts;"
        "CREATE TABLE Package (PACKAGE TEXT, IMAGE BLOB, OUTLINE BLOB)");
    // SQLite turns text that looks like a number into one in such columns: a marking written as
    // 007 would be kept as 7.
    const QByteArray numbers = sqliteFileWith(scratch,
        "CREATE TABLE Component (E_TYPE INTEGER, E_MARKING NUMERIC, E_PACKAGE TEXT, E_FUNCTION TEXT, "
        "E_DESCRIPTION TEXT, E_UPDATE DATETIME);"
        "CREATE TABLE Package (PACKAGE TEXT, IMAGE BLOB, OUTLINE BLOB)");
    QByteArray damaged = otherColumns;
    // SQLite's header is the first 100 bytes. The overwriting starts after it, so the file still
    // looks like a database and the damage shows only once its contents are read.
    damaged.replace(100, 1500, QByteArray(1500, '\xA5'));
    // SQLite itself takes a file of no bytes as a new database, so the empty file is refused only
    // because the catalogue checks for it. The cut one keeps 40 of the header's 100 bytes.
    const ForeignFile files[] = {
        {"text", "Type,Marking\nBC847B,1F\n", "不是 SQLite 数据库"},
        {"jet", jet, "Access"},
        {"empty", QByteArray(), "文件是空的"},
        {"other tables", otherTables, "缺少表 Component"},
        {"other columns", otherColumns, "的列是"},
        {"cut header", otherColumns.left(40), "文件头不完整"},
        {"damaged", damaged, "已损坏"},
        {"without rowid", withoutRowid, "WITHOUT ROWID"},
        {"a view", aView, "不是表"},
        {"text columns of numeric affinity", numbers, "E_TYPE 是 INTEGER"},
    };
    for (const ForeignFile& foreign : files) {
        // The previous case's file goes first, so every case starts from its own content.
        QFile::remove(dbPath());
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign.content);
        file.close();
        try {
            CatalogueObjects::open(dbPath());
            ADD_FAILURE() << foreign.name << " was opened";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("ktz.mdb"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(foreign.reason)))
                << foreign.name << ": " << error.message().toStdString();
        }
        // Read back after the refusal: opening must not have created tables in the file or
        // repaired it.
        QFile after(dbPath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), foreign.content) << foreign.name << " was changed";
    }
}

TEST(DateTimeText, StoredFormIsIsoWithoutFraction)
{
    // Each text is paired with its stored form, or with null where it is refused. A space before
    // the time becomes T, a date alone gets midnight, and a fraction of one to nine digits is
    // dropped. A dot without digits, a tenth digit, hour 24, month 13 and 30 February are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"2007-10-17T12:34:56", "2007-10-17T12:34:56"},
        {"1899-12-30T11:25:04", "1899-12-30T11:25:04"},
        {"1898-01-01T00:00:00", "1898-01-01T00:00:00"},
        {"2001-02-03 04:05:06", "2001-02-03T04:05:06"},
        {"2001-02-03T04:05:06.123000000", "2001-02-03T04:05:06"},
        {"2001-02-03", "2001-02-03T00:00:00"},
        {"2001-02-30T00:00:00", nullptr},
        {"2001-13-01T00:00:00", nullptr},
        {"2001-01-01T24:00:00", nullptr},
        {"2001-01-01T00:00:00.", nullptr},
        {"2001-01-01T00:00:00.1234567890", nullptr},
        {"2001/01/01T00:00:00", nullptr},
        {"x", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, stored] : cases) {
        // A refusal is a null string, which the check tells apart from an empty one.
        const QString result = normalDateTime(QString::fromLatin1(text));
        if (stored)
            EXPECT_EQ(result, QString::fromLatin1(stored)) << text;
        else
            EXPECT_TRUE(result.isNull()) << text;
    }
}

TEST_P(DatasetTest, PostWhileAnotherCopyHoldsTheLockKeepsTheEdit)
{
    addComponents({{"BC847B", "1F"}});
    auto objects = CatalogueObjects::open(dbPath());
    // The lock is held until after the post has failed, so a longer timeout would only make the
    // test wait longer.
    objects.ADOConnection1->connection().setBusyTimeout(50);
    TableDataset& table = *objects.ADOTable1;
    table.edit();
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("1FX"));
    // Another copy begins writing the table, as an import there does.
    auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
    other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
    try {
        table.post();
        FAIL() << "posted under another program's lock";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("正被其他程序使用"))) << error.message().toStdString();
    }
    // The failed post leaves the dataset in its edit with the typed value, so the same post can be
    // repeated once the other program lets go. Falling back to browsing would lose what the user
    // typed.
    EXPECT_EQ(table.state(), Dataset::State::Edit);
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_MARKING")).asString(), QStringLiteral("1FX"));
    other->rollBack();
    table.post();
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_MARKING = '1FX'")), 1);
}

// Another tool made the text columns compare without case: Locate still finds by bytes, in the
// order the dataset lists.
// On a server the columns use a collation that ignores case (and cannot serve LIKE itself): the
// server's columns are checked by type, width and collation, so such tables are refused, naming
// the first column that differs, before any work.
TEST_P(DatasetTest, ColumnsThatCompareWithoutCaseStillLocateByBytes)
{
    if (onServer()) {
        // The tables are made before CatalogueObjects sees the location, since opening a missing
        // catalogue would create them with the right columns.
        auto made = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        made->execute("CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);"
                      "CREATE TABLE Component (korvane_row bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                      "E_TYPE varchar(20) COLLATE nocase, E_MARKING varchar(10) COLLATE nocase, E_PACKAGE text, "
                      "E_FUNCTION text, E_DESCRIPTION text, E_UPDATE timestamp);"
                      "CREATE TABLE Package (korvane_row bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                      "PACKAGE varchar(10) COLLATE nocase, IMAGE bytea, OUTLINE bytea);"
                      "CREATE INDEX ComponentTypeMarking ON Component (E_TYPE, E_MARKING);"
                      "CREATE INDEX PackageName ON Package (PACKAGE);");
        try {
            CatalogueObjects::open(dbPath());
            ADD_FAILURE() << "opened tables whose columns compare without case";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("E_TYPE"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("nocase"))) << error.message().toStdString();
        }
        // The catalogue was refused, so there is nothing to locate or search in. The rest of the
        // test is for files.
        return;
    } else {
        // A file with such tables is accepted: its columns have the right names and text affinity.
        // Everything below must therefore not rely on the columns' own way of comparing.
        sqlite::Connection made(dbPath(), sqlite::Connection::Mode::Create);
        made.execute(
            "CREATE TABLE Component (E_TYPE TEXT COLLATE NOCASE, E_MARKING TEXT COLLATE NOCASE, E_PACKAGE TEXT, "
            "E_FUNCTION TEXT, E_DESCRIPTION TEXT, E_UPDATE TEXT);"
            "CREATE TABLE Package (PACKAGE TEXT COLLATE NOCASE, IMAGE BLOB, OUTLINE BLOB);"
            "CREATE INDEX ComponentTypeMarking ON Component (E_TYPE, E_MARKING);"
            "CREATE INDEX PackageName ON Package (PACKAGE);");
    }
    addPackages({QStringLiteral("sc-70"), QStringLiteral("SOT-23"), QStringLiteral("SC-59"), QStringLiteral("sot-89")});
    addComponents({{"bc847", "1F"}, {"BC850", "2F"}, {"BAV99", "A7"}, {"bav70", "A4"}});
    auto objects = CatalogueObjects::open(dbPath());
    LocateOptions partial;
    partial.partialKey = true;

    TableDataset& packages = *objects.ADOTable2;
    for (const char* name : {"SOT-23", "sc-70", "SC-59", "sot-89"}) {
        EXPECT_TRUE(packages.locate(QStringLiteral("PACKAGE"), {QString::fromLatin1(name)}, partial)) << name;
        EXPECT_EQ(packages.fieldByName(QStringLiteral("PACKAGE")).asString(), QString::fromLatin1(name));
    }
    // Only "sot-89" is stored. A comparison by the column's NOCASE collation would find it for
    // "SOT-89".
    EXPECT_FALSE(packages.locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-89")}, partial));

    TableDataset& components = *objects.ADOTable1;
    QStringList order;
    for (components.first(); !components.eof(); components.next())
        order << components.fieldByName(QStringLiteral("E_TYPE")).asString();
    // By bytes the capitals come before the small letters. Compared without case, the order would
    // be bav70, BAV99, bc847, BC850.
    EXPECT_EQ(order, (QStringList {"BAV99", "BC850", "bav70", "bc847"}));
    for (const char* type : {"BC850", "bc847", "BAV99", "bav70"}) {
        EXPECT_TRUE(components.locate(QStringLiteral("E_TYPE"), {QString::fromLatin1(type)}, partial)) << type;
        EXPECT_EQ(components.fieldByName(QStringLiteral("E_TYPE")).asString(), QString::fromLatin1(type));
    }
    EXPECT_TRUE(
        components.locate(QStringLiteral("E_TYPE; E_MARKING"), {QStringLiteral("bc847"), QStringLiteral("1F")}));
    // The same marking with the type in capitals is no match, although the line before finds the
    // row by its exact bytes.
    EXPECT_FALSE(
        components.locate(QStringLiteral("E_TYPE; E_MARKING"), {QStringLiteral("BC847"), QStringLiteral("1F")}));

    // Searches list in the same byte order, found from the snapshot or by the engine.
    QueryDataset& query = *objects.ADOQuery1;
    // Matching ignores the case of ASCII letters, as LIKE does: C8 is found in bc847, and f in 1F
    // and 2F. The order does not ignore it, so BC850 stands before bc847 in both lists.
    for (const Search& search : {Search(QStringLiteral("E_TYPE"), QStringLiteral("C8")),
             Search(QStringLiteral("E_MARKING"), QStringLiteral("f"))}) {
        query.close();
        query.setSearch(search);
        query.open();
        QStringList found;
        for (query.first(); !query.eof(); query.next())
            found << query.fieldByName(QStringLiteral("E_TYPE")).asString();
        EXPECT_EQ(found, (QStringList {"BC850", "bc847"})) << query.sql().toStdString();
    }

    // Another program changes only the letter case of what an edit is about to overwrite: that
    // is a change all the same, and the post is refused.
    ASSERT_TRUE(components.locate(QStringLiteral("E_TYPE"), {QStringLiteral("bc847")}));
    components.edit();
    components.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("MINE"));
    // The edit began from 1F. Under NOCASE the new 1f is equal to it, so a check by the column's
    // collation would let the post overwrite the other program's change.
    executeElsewhere(QStringLiteral("UPDATE Component SET E_MARKING = '1f' WHERE E_MARKING = '1F'"));
    EXPECT_THROW(components.post(), Error);
    components.cancel();
}

namespace {

// Goes through the whole dataset from its first row, so the dataset is left on its last row and a
// pending change would be posted on the way.
std::vector<std::int64_t> rowidsOf(Dataset& dataset)
{
    std::vector<std::int64_t> rowids;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        // Each row carries its rowid in E_FUNCTION, so the order can be compared by rowid.
        rowids.push_back(dataset.fieldByName(QStringLiteral("E_FUNCTION")).asString().toLongLong());
    }
    return rowids;
}

// What the engine answers, on a connection of its own: SQLite's LIKE over the index, or the
// server's statement that matches as SQLite's LIKE does.
std::vector<std::int64_t> engineSearch(const QString& path, const QString& column, const QString& pattern)
{
    auto other = db::open(path, db::Connection::Mode::OpenExisting);
    // In a file, INDEXED BY makes SQLite read through the index on type and marking, which sets
    // the order of the rows, and the statement fails if that index cannot be used. Both forms
    // return the row's number in their first column: the server's as the rowid, the file's as the
    // copy kept in E_FUNCTION.
    db::Statement query = other->prepare(
        db::isServer(path)
            ? SearchStatements(Search(column, {}), other->sql(), db::componentTable()).rowids(ColumnBlobs::Possible).sql
            : QStringLiteral("SELECT E_FUNCTION FROM Component INDEXED BY ComponentTypeMarking WHERE %1 LIKE ?")
                  .arg(column));
    // The pattern is bound, not put into the SQL, so a text with a quote such as T' needs no
    // escaping.
    query.bindText(1, pattern);
    std::vector<std::int64_t> rowids;
    while (query.step())
        rowids.push_back(query.text(0).toLongLong());
    return rowids;
}

} // namespace

// Searches answered from the table's snapshot give the engine's rows in the engine's order,
// also after rows were added, renamed, emptied and deleted here; Browse puts them where a new
// read would. A change by another program sends the search back to the engine.
TEST_P(DatasetTest, SearchesFromTheSnapshotGiveTheEnginesRowsInItsOrder)
{
    // 37 and 50 share no factor, so the types run through T0 to T49 in mixed order, six rows each.
    // The markings have 21 forms: row 10 is type T20 with marking 3A1.
    std::vector<korvane::testing::ComponentRow> rows;
    rows.reserve(300);
    for (int i = 0; i < 300; ++i)
        rows.push_back(
            {QStringLiteral("T%1").arg((i * 37) % 50), QStringLiteral("%1A%2").arg(i % 7).arg(i % 3), {}, {}});
    addComponents(rows);
    {
        auto connection = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        // rowid() gives the engine's own name for the row's number, so one statement serves both
        // engines.
        const QString rowid = connection->sql().rowid();
        connection->execute(QStringLiteral("UPDATE Component SET E_FUNCTION = CAST(%1 AS TEXT)").arg(rowid));
        // Null markings and empty types are spread over the table before it is opened, so the
        // first snapshot holds them among ordinary values.
        connection->execute(QStringLiteral("UPDATE Component SET E_MARKING = NULL WHERE %1 % 11 = 0").arg(rowid));
        connection->execute(QStringLiteral("UPDATE Component SET E_TYPE = '' WHERE %1 % 13 = 0").arg(rowid));
    }
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    QueryDataset& query = *objects.ADOQuery1;
    // Makes a change and posts it. A new row has no E_FUNCTION yet, so a second edit writes its
    // rowid there, which the comparisons need. The highest rowid is the new row's, because nothing
    // else inserts meanwhile.
    const auto post = [&](Dataset& dataset, const std::function<void()>& change) {
        change();
        dataset.post();
        if (dataset.fieldByName(QStringLiteral("E_FUNCTION")).asString().isEmpty()) {
            dataset.edit();
            db::Statement last = dataset.connection().prepare(
                QStringLiteral("SELECT max(%1) FROM Component").arg(dataset.connection().sql().rowid()));
            last.step();
            dataset.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QString::number(last.int64(0)));
            dataset.post();
        }
    };
    // Changes made through the table itself keep the snapshot good for searching.
    table.last();
    post(table, [&] {
        table.append();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("A0"));
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("1A"));
    });
    table.first();
    post(table, [&] {
        table.insert();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T25"));
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("0A0"));
    });
    // Renames every 13th row, from row 0 to row 247. Step 5 gives type T35 and marking 5A, and
    // step 8 gives T56, a type that no row had before, with a null marking. The rows thus no
    // longer stand in the order in which a new read would list them.
    for (int step = 0; step < 20; ++step) {
        table.moveTo(step * 13);
        table.edit();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T%1").arg(step * 7 % 60));
        if (step % 4 == 0)
            table.fieldByName(QStringLiteral("E_MARKING")).clear();
        else
            table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("%1A").arg(step));
        table.post();
    }
    // A deletion has to leave the snapshot and its key order as well, or the search would list a
    // row that the engine no longer has.
    table.moveTo(100);
    table.remove();

    // The snapshot's own answer for any LIKE pattern, anchored ones too, while it stands for the table.
    const QList<std::pair<QString, QString>> patterns = {
        {"E_MARKING", "%1A%"},
        {"E_MARKING", "%%"},
        {"E_TYPE", "%%"},
        {"E_TYPE", "%T2%"},
        {"E_MARKING", "%a_%"},
        {"E_TYPE", "%"},
        {"E_MARKING", "_A%"},
        {"E_TYPE", "T1_"},
        {"E_TYPE", ""},
        {"E_MARKING", "%0A0"},
    };
    // The searches the lookup page runs, whoever answers them: a text and its LIKE characters.
    const QList<std::pair<QString, QString>> texts = {
        {"E_MARKING", "1A"},
        {"E_MARKING", ""},
        {"E_TYPE", ""},
        {"E_TYPE", "T2"},
        {"E_MARKING", "a_"},
        {"E_TYPE", "%"},
        {"E_MARKING", "_A"},
        {"E_TYPE", "T1_"},
        {"E_MARKING", "0A0"},
        {"E_MARKING", "A%1"},
        {"E_TYPE", "T'"},
    };
    // snapshotStands: whether the table's snapshot answers the searches, on either engine.
    const auto check = [&](const char* when, bool snapshotStands) {
        // Tested first, because the rest of the check depends on who answers. A wrong state here
        // would compare the engine with itself and prove nothing about the snapshot.
        ASSERT_EQ(table.snapshotIsCurrent(), snapshotStands) << when;
        for (const auto& [column, text] : texts) {
            const Search search(column, text);
            query.close();
            query.setSearch(search);
            query.open();
            // The rowids are compared as a list, so a row that is missing, listed twice or out of
            // order fails the check.
            EXPECT_EQ(rowidsOf(query), engineSearch(dbPath(), column, search.pattern()))
                << when << ": " << query.sql().toStdString();
            // searchRows() gives a result exactly while the snapshot is current. Otherwise it
            // gives none, and the query asks the engine.
            EXPECT_EQ(table.searchRows(search).has_value(), table.snapshotIsCurrent()) << when;
        }
        // Once the table has changed behind the snapshot, their rows may rightly differ, so the
        // patterns below are tried only while the two agree.
        if (!table.snapshotIsCurrent())
            return;
        for (const auto& [column, pattern] : patterns) {
            const int key = column == QLatin1String("E_TYPE") ? 0 : 1;
            // Asks the snapshot search directly, without the query, so patterns can be tried that
            // a text search would not build: "T1_" has to match the whole value and "_A%" its
            // beginning.
            EXPECT_EQ(SnapshotSearch(table.rows(), table.keyIndex()).rowids(key, LikeMatcher(pattern), {}),
                engineSearch(dbPath(), column, pattern))
                << when << ": " << column.toStdString() << " LIKE " << pattern.toStdString();
        }
    };
    check("after changes through the table", true);

    table.reread();
    // Opened after the changes, this copy reads all rows in the engine's order. The table must now
    // list them the same way, with renamed and added rows moved to their places.
    auto fresh = CatalogueObjects::open(dbPath());
    EXPECT_EQ(rowidsOf(table), rowidsOf(*fresh.ADOTable1));
    check("after Browse", true);

    // A change through the search view, and one by another program, each make the engine answer.
    query.close();
    query.setSearch(Search(QStringLiteral("E_MARKING"), QStringLiteral("0A0")));
    query.open();
    ASSERT_GT(query.recordCount(), 0);
    query.first();
    query.edit();
    query.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("ZZ1A"));
    query.post();
    // The query wrote to the table past ADOTable1's snapshot, which no longer holds what is
    // stored. It counts as out of date until reread(), even though the change came from this
    // program.
    check("after a change through the search view", false);
    table.reread();
    {
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        // The row goes in with the placeholder '0', and the next statement replaces that with its
        // rowid, so that it too can be compared by E_FUNCTION.
        other->execute("INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION) VALUES ('B1', '1A1', '0')");
        other->execute(QStringLiteral("UPDATE Component SET E_FUNCTION = CAST(%1 AS TEXT) WHERE E_FUNCTION = '0'")
                           .arg(other->sql().rowid()));
    }
    check("after another program's change", false);
    table.reread();
    EXPECT_EQ(rowidsOf(table), rowidsOf(*CatalogueObjects::open(dbPath()).ADOTable1));
}

// The search for the empty text, answered straight from the snapshot's order, lists exactly the
// rows the engine's statement for LIKE '%%' lists (nulls left out; the empty text, text beyond
// ASCII and, in a file, blobs taken as their text in), in its order, all of them exact, with the
// same count; so does the engine when it answers after a row was posted here or another
// program's change.
TEST_P(DatasetTest, TheEmptyTextListsTheEnginesRowsInItsOrder)
{
    // Adds no rows, but leaves a catalogue with its tables, which the OpenExisting connection
    // below needs.
    addComponents({});
    {
        auto connection = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        // Null and the empty text appear in either column alone and in both together, and BC847
        // appears twice and once in small letters, so the order has to settle nulls, blanks, equal
        // types and letter case.
        for (const char* values : {"NULL, '1A'", "'', NULL", "'BC847', ''", "'晶体管', 'é1'", "'Z𝛼', '𝛼'", "NULL, NULL",
                 "'', ''", "'bc847', 'É'", "'BC847', '1A'"})
            connection->execute(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES (%1)").arg(values));
        // SQLite keeps a blob as a blob even in a text column, while a server's varchar column
        // cannot hold one, so these two rows exist only in a file.
        if (!db::isServer(dbPath()))
            connection->execute(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES "
                                               "(CAST('B1' AS BLOB), X'610062'), (X'C3A9', CAST('' AS BLOB))"));
        const QString rowid = connection->sql().rowid();
        connection->execute(QStringLiteral("UPDATE Component SET E_FUNCTION = CAST(%1 AS TEXT)").arg(rowid));
    }
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    QueryDataset& query = *objects.ADOQuery1;
    // fromSnapshot: whether the snapshot's order is the answer, or the engine's statement is.
    const auto check = [&](const char* when, bool fromSnapshot) {
        for (const char* name : {"E_TYPE", "E_MARKING"}) {
            const QString column = QString::fromLatin1(name);
            const Search search(column, QString());
            RowOrder unused;
            // Only the return value counts here: it tells whether the snapshot can list the rows
            // for this search. The order it fills in is thrown away, and the query below makes its
            // own.
            EXPECT_EQ(table.addEveryRowFound(search, unused, 0), fromSnapshot) << when << ": " << name;
            query.close();
            query.setSearch(search);
            query.open();
            const std::vector<std::int64_t> listed = rowidsOf(query);
            auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
            // Builds the statement the engine would run, here with E_FUNCTION as the only column,
            // and runs it on a separate connection that shares nothing with the snapshot.
            BoundStatement statement = SearchStatements(search, other->sql(), db::componentTable())
                                           .rows(QStringLiteral("E_FUNCTION"), ColumnBlobs::Possible);
            db::Statement engine(*other, statement.sql);
            statement.bindTo(engine);
            std::vector<std::int64_t> engineRows;
            while (engine.step())
                engineRows.push_back(engine.text(0).toLongLong());
            EXPECT_EQ(listed, engineRows) << when << ": " << name;
            // Of the nine rows both engines have, seven have a type and seven a marking. A file's
            // two blob rows make it nine in each column.
            EXPECT_EQ(query.recordCount(), countRows(dbPath(), column + QStringLiteral(" IS NOT NULL")))
                << when << ": " << name;
            // Every value contains the empty text in the same way, so no row may fall into a
            // weaker match group, whoever answered.
            for (std::size_t i = 0; i < query.rows().size(); ++i)
                EXPECT_EQ(QueryDataset::matchGroup(query.rows()[i]), MatchGroup::Exact) << when << ": " << name;
        }
    };
    check("at the open", true);

    table.last();
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("A0"));
    table.post();
    // The posted A0 stands at the end of the snapshot, not at its place by type, so the snapshot's
    // order can no longer be given out as the answer until reread() sorts it in. The row has no
    // E_FUNCTION and counts as 0 in both lists.
    check("after a row posted here", false);
    table.reread();
    check("after Browse", true);

    // Only the package changes, neither searched column nor the order, yet any change by another
    // program is enough to leave the answer to the engine.
    executeElsewhere(QStringLiteral("UPDATE Component SET E_PACKAGE = 'SOT-23' WHERE E_TYPE = 'BC847'"));
    check("after another program's change", false);
}

// Rows whose keys are null come before those whose keys are empty, as in SQLite's order, and
// Locate finds a null key as the empty text.
TEST_P(DatasetTest, NullKeysComeFirstAndAreFoundAsEmpty)
{
    // E_FUNCTION names each row by its keys, for example an for type A with a null marking and ae
    // for type A with an empty one, since the keys alone would read alike as text.
    executeElsewhere(QStringLiteral(
        "INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION) VALUES ('B', '1', 'b1'), (NULL, '2', 'n2'), "
        "('', '3', 'e3'), ('A', NULL, 'an'), ('A', '', 'ae'), ('A', '0', 'a0'), (NULL, NULL, 'nn')"));
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    const auto function = [&] { return table.fieldByName(QStringLiteral("E_FUNCTION")).asString(); };
    QStringList order;
    for (table.first(); !table.eof(); table.next())
        order << function();
    // PostgreSQL by itself sorts nulls after all values, so on a server this order holds only if
    // the dataset's statement asks for it.
    EXPECT_EQ(order, (QStringList {"nn", "n2", "e3", "an", "ae", "a0", "b1"}));

    struct Case
    {
        const char* keys;
        QVariantList values;
        LocateOptions options;
        const char* found; // null: not found
    };
    // An empty key value stands for null and empty alike, and the first in order wins: type A with
    // no marking finds an, not ae, and the empty type finds nn, not e3. Type B with no marking
    // finds nothing, because its only row has marking 1.
    const Case cases[] = {
        {"E_TYPE", {QString()}, partial(), "nn"},
        {"E_TYPE", {QStringLiteral("A")}, partial(), "an"},
        {"E_TYPE", {QStringLiteral("A")}, {}, "an"},
        {"E_TYPE; E_MARKING", {QString(), QStringLiteral("2")}, {}, "n2"},
        {"E_TYPE; E_MARKING", {QString(), QString()}, {}, "nn"},
        {"E_TYPE; E_MARKING", {QStringLiteral("A"), QString()}, {}, "an"},
        {"E_MARKING", {QStringLiteral("0")}, {}, "a0"},
        {"E_TYPE; E_MARKING", {QStringLiteral("B"), QString()}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // Every case starts from the first row, so a result cannot depend on where the case before
        // it stopped.
        table.first();
        const bool found = table.locate(QString::fromLatin1(c.keys), c.values, c.options);
        EXPECT_EQ(found, c.found != nullptr) << c.keys << " " << (c.found ? c.found : "-");
        if (found && c.found) {
            EXPECT_EQ(function(), QString::fromLatin1(c.found)) << c.keys;
        }
    }

    QueryDataset& query = *objects.ADOQuery1;
    query.setSearch(Search(QStringLiteral("E_MARKING"), QString()));
    query.open();
    QStringList found;
    for (query.first(); !query.eof(); query.next())
        found << query.fieldByName(QStringLiteral("E_FUNCTION")).asString();
    // A null marking never matches, not even the empty text, so nn and an are left out. The empty
    // marking of ae does match. The rows stay in order of type, which puts n2, with its null type,
    // first.
    EXPECT_EQ(found, (QStringList {"n2", "e3", "ae", "a0", "b1"}));
}

// What a post writes reads back the same after the catalogue is opened again: null and empty
// text, null and empty pictures, bytes of every value, text beyond ASCII, the time stamp.
TEST_P(DatasetTest, PostedValuesReadBackAsTheyWere)
{
    const QString description = QStringLiteral("line\r\nnext\ttab 𝛼β \"quoted\" 'single' \\ back");
    // All 256 byte values, starting with zero, so a picture that was handled as text anywhere on
    // its way would come back cut short or changed.
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    {
        // The block ends the first set of objects, so everything checked after it is read from the
        // catalogue and not from values still in memory.
        auto objects = CatalogueObjects::open(dbPath());
        TableDataset& table = *objects.ADOTable1;
        table.append();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("晶体管-β"));
        // Made from "" on purpose: this string is empty but not null, whereas QString() would be
        // null. The two are stored differently, as the isNull() checks below show.
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(QString(QLatin1String("")));
        table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("O'N \"x\" 50%_"));
        table.fieldByName(QStringLiteral("E_DESCRIPTION")).setValue(description);
        table.fieldByName(QStringLiteral("E_UPDATE")).setValue(QStringLiteral("2007-10-17 12:34:56.789"));
        table.post();

        TableDataset& packages = *objects.ADOTable2;
        packages.append();
        packages.fieldByName(QStringLiteral("PACKAGE")).setValue(QStringLiteral("EMPTY"));
        // An empty array that is not null is stored as a picture of zero bytes, not as a missing
        // one.
        packages.fieldByName(QStringLiteral("IMAGE")).setValue(QByteArray(""));
        packages.post();
        packages.append();
        packages.fieldByName(QStringLiteral("PACKAGE")).setValue(QStringLiteral("BYTES"));
        packages.fieldByName(QStringLiteral("IMAGE")).setValue(bytes);
        packages.fieldByName(QStringLiteral("OUTLINE")).setValue(QByteArray("BM"));
        packages.post();
    }
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(typeOf(table), QStringLiteral("晶体管-β"));
    EXPECT_FALSE(table.fieldByName(QStringLiteral("E_MARKING")).isNull());
    EXPECT_TRUE(table.fieldByName(QStringLiteral("E_MARKING")).asString().isEmpty());
    // The package was never set before the post, so it has to come back as null and not as the
    // empty text that the marking has.
    EXPECT_TRUE(table.fieldByName(QStringLiteral("E_PACKAGE")).isNull());
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_FUNCTION")).asString(), QStringLiteral("O'N \"x\" 50%_"));
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_DESCRIPTION")).asString(), description);
    // The stored time stamp has a T between date and time and no fraction, so the .789 given above
    // is gone, and both engines return the same text.
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_UPDATE")).asString(), QStringLiteral("2007-10-17T12:34:56"));
    table.edit(); // the values an edit starts from are the same
    EXPECT_EQ(table.fieldByName(QStringLiteral("E_UPDATE")).asString(), QStringLiteral("2007-10-17T12:34:56"));
    EXPECT_TRUE(table.fieldByName(QStringLiteral("E_PACKAGE")).isNull());
    table.cancel();

    TableDataset& packages = *objects.ADOTable2;
    // The two fields belong to the dataset, not to a row: after each locate below, the same
    // references give the values of the new current row.
    Field& image = packages.fieldByName(QStringLiteral("IMAGE"));
    Field& outline = packages.fieldByName(QStringLiteral("OUTLINE"));
    ASSERT_TRUE(packages.locate(QStringLiteral("PACKAGE"), {QStringLiteral("EMPTY")}));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.contentSize(), 0);
    EXPECT_TRUE(image.asBytes().isEmpty());
    EXPECT_TRUE(outline.isNull());
    // A grid is shown a picture's size and not its bytes, so the empty picture displays as the
    // number 0 and the missing outline as null.
    EXPECT_EQ(packages.displayValue(packages.currentDisplayRow(), image.index()), QVariant(qlonglong(0)));
    EXPECT_TRUE(packages.displayValue(packages.currentDisplayRow(), outline.index()).isNull());
    ASSERT_TRUE(packages.locate(QStringLiteral("PACKAGE"), {QStringLiteral("BYTES")}));
    EXPECT_EQ(image.asBytes(), bytes);
    EXPECT_EQ(image.contentSize(), 256);
    EXPECT_EQ(outline.asBytes(), QByteArray("BM"));
    const auto stream = packages.createBlobStream(image, Dataset::BlobMode::Read);
    EXPECT_EQ(stream->readAll(), bytes);
}

// A new snapshot taken while the dataset stays open, its order read on another connection since
// the read began: the current row stays current by its rowid, or the row at its place does; it
// is refused while a row is edited, when this program wrote to the table since the read began
// (the order may lack the write), or when the dataset was read again meanwhile.
TEST_P(DatasetTest, ANewSnapshotKeepsTheCurrentRowAndIsRefusedWhereItMayBeStale)
{
    struct Case
    {
        const char* name;
        const char* before; // the current row before
        const char* otherSql; // another program's change before the read
        // Left empty where this program does nothing during the read.
        std::function<void(TableDataset&)> meanwhile; // this program, while the read is under way
        bool taken;
        const char* current;
        int count;
    };
    // In the first case A0 moves C from the third place to the fourth, and it stays current by its
    // rowid. With C deleted, D has moved up to its place. With C and D deleted, the old fourth
    // place is gone and the last row, B, is taken. Refused cases keep the dataset as it was with 4
    // rows, except the last one, whose own new read already brought in A0 and made it 5.
    const Case cases[] = {
        {"a row inserted before the current", "C", "INSERT INTO Component (E_TYPE) VALUES ('A0')", {}, true, "C", 5},
        {"the current row deleted", "C", "DELETE FROM Component WHERE E_TYPE = 'C'", {}, true, "D", 3},
        {"the current row's type changed", "C", "UPDATE Component SET E_TYPE = 'Z' WHERE E_TYPE = 'C'", {}, true, "Z",
            4},
        {"the last row, current, deleted", "D", "DELETE FROM Component WHERE E_TYPE IN ('C', 'D')", {}, true, "B", 2},
        {"in edit", "C", "INSERT INTO Component (E_TYPE) VALUES ('A0')", [](TableDataset& table) { table.edit(); },
            false, "C", 4},
        {"this program posted meanwhile", "C", "INSERT INTO Component (E_TYPE) VALUES ('A0')",
            [](TableDataset& table) {
                table.edit();
                table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("f"));
                table.post();
            },
            false, "C", 4},
        {"read again meanwhile", "C", "INSERT INTO Component (E_TYPE) VALUES ('A0')",
            [](TableDataset& table) {
                table.close();
                table.open();
                table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("C")}, partial());
            },
            false, "C", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rows of the case before, so each starts with exactly A, B, C and D.
        executeElsewhere(QStringLiteral("DELETE FROM Component"));
        addComponents({{"A"}, {"B"}, {"C"}, {"D"}});
        auto objects = CatalogueObjects::open(dbPath());
        TableDataset& table = *objects.ADOTable1;
        ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QString::fromUtf8(c.before)}, partial()));
        executeElsewhere(QString::fromUtf8(c.otherSql));
        // Taken after the other program's change and before the read begins, so the version covers
        // that change and nothing that comes later.
        const std::int64_t version = table.connection().dataVersion();
        ASSERT_TRUE(table.changedByOthers(version));
        // Notes where the dataset stands before the order is read. takeOrder() compares against
        // it, so it has to come before anything done meanwhile: taken later, it would hide a post
        // or a new read.
        const Dataset::ReadStart start = table.readStart(version);
        const auto reader = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        // The reader is made by the dataset but runs on the other connection, so the open dataset
        // is not touched while the order is read.
        RowOrder order = table.orderReader()(*reader);
        if (c.meanwhile)
            c.meanwhile(table);
        // The order is handed over for good, whether it is taken or not. After a refusal a caller
        // has to begin again with a new start and a new read.
        EXPECT_EQ(table.takeOrder(std::move(order), start), c.taken);
        EXPECT_EQ(typeOf(table), QString::fromUtf8(c.current));
        EXPECT_EQ(table.recordCount(), c.count);
        if (c.taken) {
            // A snapshot that was taken accounts for the other program's change, so searches may
            // use it again and the same change is not reported a second time.
            EXPECT_TRUE(table.snapshotIsCurrent());
            EXPECT_FALSE(table.changedByOthers(table.connection().dataVersion()));
        }
    }
}
