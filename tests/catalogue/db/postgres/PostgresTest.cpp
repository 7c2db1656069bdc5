#include "catalogue/db/postgres/Postgres.h"

#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/dataset/SnapshotSearch.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/SearchStatements.h"
#include "core/Error.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"
#include "support/Waiting.h"

#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>

using namespace korvane;
using namespace korvane::catalogue;
using namespace korvane::dataset;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;

namespace {

// A catalogue in a database of its own on the test server.
class PostgreSQLTest : public ::testing::Test
{
protected:
    void SetUp() override { KORVANE_MAKE_CATALOGUE(m_catalogue, Engine::PostgreSQL); }

    QString uri() const { return m_catalogue.location(); }
    QString database() const { return m_catalogue.databaseName(); }

    // The names of the tables and views the database holds, for "nothing was changed".
    QStringList relations()
    {
        auto connection = db::open(uri(), db::Connection::Mode::OpenExisting);
        db::Statement list = connection->prepare(
            QStringLiteral("SELECT table_name || ':' || table_type FROM information_schema.tables WHERE table_schema = "
                           "current_schema() ORDER BY table_name"));
        QStringList names;
        while (list.step())
            names << list.text(0);
        return names;
    }

    FreshCatalogue m_catalogue;
};

std::string text(const QString& message)
{
    return message.toStdString();
}

bool isChinese(const QString& message)
{
    for (const QChar c : message)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

// A database that holds tables of its own, or tables under our names that are not ours, is
// refused by name and left as it was.
TEST_F(PostgreSQLTest, ForeignDatabaseIsRefusedUnchanged)
{
    struct Case
    {
        const char* name;
        const char* sql;
        const char* reason;
    };
    const Case cases[] = {
        {"other tables", "CREATE TABLE parts (name text)", "缺少表 Component"},
        {"other columns",
            "CREATE TABLE component (e_type text, e_marking text); "
            "CREATE TABLE package (package text, image bytea, outline bytea)",
            "的列是"},
        {"a view",
            "CREATE TABLE parts (e_type text, e_marking text, e_package text, e_function text, e_description text, "
            "e_update timestamp); CREATE VIEW component AS SELECT * FROM parts; "
            "CREATE TABLE package (package text, image bytea, outline bytea)",
            "不是表"},
        {"no row number",
            "CREATE TABLE component (e_type text, e_marking text, e_package text, e_function text, e_description "
            "text, e_update timestamp); CREATE TABLE package (package text, image bytea, outline bytea)",
            "korvane_row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setUp = db::open(uri(), db::Connection::Mode::OpenExisting);
        setUp->execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        setUp->execute(QString::fromLatin1(c.sql));
        const QStringList before = relations();
        for (const Purpose purpose : {Purpose::Edit, Purpose::Write, Purpose::Read}) {
            try {
                CatalogueObjects::open(uri(), purpose);
                ADD_FAILURE() << "opened";
            } catch (const Error& error) {
                EXPECT_TRUE(error.message().contains(database())) << text(error.message());
                EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.reason))) << text(error.message());
            }
        }
        EXPECT_EQ(relations(), before);
    }
}

// Tables named and ordered as ours whose columns the server keeps otherwise (another type, width
// or collation, a row number it does not make) are refused by opening and by the check, naming
// the column, before any work.
TEST_F(PostgreSQLTest, ColumnsOfAnotherKindAreRefusedNamingTheColumn)
{
    struct Case
    {
        const char* change;
        const char* column;
    };
    const Case cases[] = {
        {"ALTER TABLE component ALTER COLUMN e_update TYPE text", "E_UPDATE"},
        {"ALTER TABLE component ALTER COLUMN e_update TYPE timestamptz", "E_UPDATE"},
        {"ALTER TABLE component ALTER COLUMN e_type TYPE varchar(200) COLLATE \"C\"", "E_TYPE"},
        {"ALTER TABLE component ALTER COLUMN e_marking TYPE varchar(10) COLLATE \"default\"", "E_MARKING"},
        {"ALTER TABLE component ALTER COLUMN e_description TYPE varchar(4000) COLLATE \"C\"", "E_DESCRIPTION"},
        {"ALTER TABLE package ALTER COLUMN image TYPE text USING encode(image, 'hex')", "IMAGE"},
        {"ALTER TABLE package ALTER COLUMN korvane_row TYPE integer", "korvane_row"},
        {"ALTER TABLE package ALTER COLUMN korvane_row DROP IDENTITY", "korvane_row"},
        // Names another tool made in quotes: the server reads the program's E_TYPE as e_type.
        {"ALTER TABLE component RENAME e_type TO \"E_TYPE\"", "\"E_TYPE\" 的名字区分大小写"},
        {"ALTER TABLE component RENAME e_marking TO \"E_Marking\"", "\"E_Marking\" 的名字区分大小写"},
        {"ALTER TABLE package RENAME TO \"Package\"", "\"Package\" 的名字区分大小写"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        {
            auto setUp = db::open(uri(), db::Connection::Mode::OpenExisting);
            setUp->execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        }
        CatalogueObjects::open(uri(), Purpose::Write);
        db::open(uri(), db::Connection::Mode::OpenExisting)->execute(QString::fromUtf8(c.change));
        const QStringList before = relations();
        for (const Purpose purpose : {Purpose::Edit, Purpose::Write, Purpose::Read}) {
            try {
                CatalogueObjects::open(uri(), purpose);
                ADD_FAILURE() << "opened";
            } catch (const Error& error) {
                EXPECT_TRUE(error.message().contains(database())) << text(error.message());
                EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.column))) << text(error.message());
                EXPECT_TRUE(error.message().contains(QStringLiteral("未做任何改动"))) << text(error.message());
            }
        }
        const QStringList problems = db::open(uri(), db::Connection::Mode::ReadOnly)->integrityProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.front().contains(QString::fromUtf8(c.column))) << text(problems.front());
        EXPECT_EQ(relations(), before);
    }
    // The tables as the program makes them pass.
    auto setUp = db::open(uri(), db::Connection::Mode::OpenExisting);
    setUp->execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
    CatalogueObjects::open(uri(), Purpose::Write);
    EXPECT_EQ(db::open(uri(), db::Connection::Mode::ReadOnly)->integrityProblems(), QStringList());
    EXPECT_NO_THROW(CatalogueObjects::open(uri(), Purpose::Read));
}

// A database of no encoding (SQL_ASCII) takes any bytes another program writes: a read of bytes
// that are not UTF-8 says so, rather than that the catalogue refused a change.
TEST(PostgreSQLOfNoEncodingTest, TextThatIsNotUtf8IsSaidSoWhenRead)
{
    FreshCatalogue catalogue;
    KORVANE_MAKE_CATALOGUE(catalogue, Engine::PostgreSQL,
        QStringLiteral("ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
    CatalogueObjects::open(catalogue.location(), Purpose::Write);
    db::open(catalogue.location(), db::Connection::Mode::OpenExisting)
        ->execute("INSERT INTO component (e_type, e_marking, e_description) "
                  "VALUES ('BC847B', '1F', convert_from('\\x636166e9'::bytea, 'SQL_ASCII'))");
    for (const auto& read : std::initializer_list<std::function<void()>> {
             [&] {
                 const auto connection = db::open(catalogue.location(), db::Connection::Mode::ReadOnly);
                 connection->prepare(QStringLiteral("SELECT e_description FROM component")).step();
             },
             [&] {
                 auto objects = CatalogueObjects::open(catalogue.location(), Purpose::Read);
                 objects.ADOTable1->fieldByName(QStringLiteral("E_DESCRIPTION")).asString();
             }}) {
        try {
            read();
            ADD_FAILURE() << "bytes that are not UTF-8 were read as text";
        } catch (const db::Failure& failure) {
            EXPECT_NE(failure.kind(), db::FailureKind::Rule);
            EXPECT_TRUE(failure.message().contains(catalogue.databaseName())) << text(failure.message());
            EXPECT_TRUE(failure.message().contains(QStringLiteral("不是 UTF-8"))) << text(failure.message());
            EXPECT_TRUE(failure.message().contains(QStringLiteral("SQL_ASCII"))) << text(failure.message());
            EXPECT_FALSE(failure.message().contains(QStringLiteral("不接受"))) << text(failure.message());
        }
    }
}

// Only looking something up never makes the tables of a new catalogue.
TEST_F(PostgreSQLTest, EmptyDatabaseIsNotMadeACatalogueToReadIt)
{
    try {
        CatalogueObjects::open(uri(), Purpose::Read);
        ADD_FAILURE() << "opened an empty database to read";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(database())) << text(error.message());
    }
    EXPECT_TRUE(relations().isEmpty());
    CatalogueObjects::open(uri(), Purpose::Write);
    EXPECT_EQ(relations(), (QStringList {"component:BASE TABLE", "korvane_changes:BASE TABLE", "package:BASE TABLE"}));
}

// A catalogue made before the change counter: read as it is, its snapshots never stand for the
// table; opened for writing it gets the counter, and then another program's change, made behind
// the program's back in plain SQL, makes the snapshot stale while an unchanged table keeps it.
TEST_F(PostgreSQLTest, ChangeCounterIsAddedWhereTheProgramWritesAndSeesEveryWriter)
{
    CatalogueObjects::open(uri(), Purpose::Write);
    const auto other = db::open(uri(), db::Connection::Mode::OpenExisting);
    other->execute("DROP TABLE korvane_changes; DROP FUNCTION korvane_note_change() CASCADE");
    other->execute("INSERT INTO component (E_TYPE, E_MARKING) VALUES ('T1', '1A')");
    {
        auto reading = CatalogueObjects::open(uri(), Purpose::Read);
        EXPECT_FALSE(reading.ADOTable1->snapshotIsCurrent());
    }
    EXPECT_EQ(relations(), (QStringList {"component:BASE TABLE", "package:BASE TABLE"}));

    auto objects = CatalogueObjects::open(uri(), Purpose::Write);
    TableDataset& table = *objects.ADOTable1;
    EXPECT_TRUE(table.snapshotIsCurrent());
    // Writes of the program's own, through the dataset, leave its snapshot standing.
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T2"));
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("2B"));
    table.post();
    EXPECT_TRUE(table.snapshotIsCurrent());
    EXPECT_EQ(table.recordCount(), 2);
    // A statement that failed and was undone changed nothing; nor does a read.
    EXPECT_THROW(
        other->execute("INSERT INTO component (E_TYPE) VALUES ('" + QString(30, QLatin1Char('x')) + "')"), db::Failure);
    other->execute("SELECT count(*) FROM component");
    EXPECT_TRUE(table.snapshotIsCurrent());
    for (const char* change :
        {"UPDATE component SET E_FUNCTION = 'f' WHERE E_TYPE = 'T1'", "DELETE FROM component WHERE E_TYPE = 'none'",
            "TRUNCATE package", "INSERT INTO package (PACKAGE) VALUES ('SOT23')"}) {
        other->execute(QString::fromUtf8(change));
        EXPECT_FALSE(table.snapshotIsCurrent()) << change;
        table.reread();
        EXPECT_TRUE(table.snapshotIsCurrent()) << change;
    }
    // Rolled back elsewhere: nothing changed.
    other->begin(db::Connection::TransactionKind::Write);
    other->execute("DELETE FROM component");
    other->rollBack();
    EXPECT_TRUE(table.snapshotIsCurrent());
    // A statement undone after the counter was bumped for its transaction (a later trigger
    // refuses it): the transaction's next change still counts.
    other->execute("CREATE FUNCTION refuse_fail() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF EXISTS "
                   "(SELECT 1 FROM added WHERE E_TYPE = 'FAIL') THEN RAISE EXCEPTION 'no'; END IF; RETURN NULL; "
                   "END $$; CREATE TRIGGER zz_refuse AFTER INSERT ON component REFERENCING NEW TABLE AS added "
                   "FOR EACH STATEMENT EXECUTE FUNCTION refuse_fail()");
    table.reread();
    ASSERT_TRUE(table.snapshotIsCurrent());
    other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
    EXPECT_THROW(other->execute("INSERT INTO component (E_TYPE) VALUES ('FAIL')"), db::Failure);
    other->execute("INSERT INTO component (E_TYPE) VALUES ('T3')");
    other->commit();
    EXPECT_FALSE(table.snapshotIsCurrent());
}

namespace {

// The types a dataset lists, as it shows them.
QStringList shownTypes(Dataset& dataset)
{
    QStringList types;
    for (int row = 0; row < dataset.displayRowCount(); ++row)
        types << dataset.displayValue(row, 0).toString();
    return types;
}

// The types of every row a dataset lists, read from the table as a command reads them.
QStringList typesOfEveryRow(Dataset& dataset)
{
    QStringList types;
    dataset.forEachRow([&](db::Statement& row) { types << row.text(0); });
    return types;
}

} // namespace

// The change counter's triggers fire in replica mode too, as logical replication and a restore
// without triggers write: a catalogue made before, whose triggers fire in the origin mode only,
// gets them so where its owner writes. The window then reads the rows another program changed
// so, and no row it lists is missing.
TEST_F(PostgreSQLTest, ChangeCounterSeesWritersInReplicaMode)
{
    CatalogueObjects::open(uri(), Purpose::Write);
    const auto other = db::open(uri(), db::Connection::Mode::OpenExisting);
    const auto modes = [&] {
        db::Statement triggers = other->prepare(QStringLiteral(
            "SELECT string_agg(c.relname || ':' || t.tgenabled::text, ',' ORDER BY c.relname) FROM pg_trigger "
            "t JOIN pg_class c ON c.oid = t.tgrelid WHERE t.tgname = 'korvane_changes'"));
        return triggers.step() ? triggers.text(0) : QString();
    };
    EXPECT_EQ(modes(), QStringLiteral("component:A,package:A"));
    other->execute("ALTER TABLE component ENABLE TRIGGER korvane_changes; "
                   "ALTER TABLE package ENABLE TRIGGER korvane_changes");
    other->execute("INSERT INTO component (E_TYPE, E_PACKAGE) VALUES ('A', 'SOT-23'), ('B', 'SOT-23'), "
                   "('C', 'SOT-23'), ('D', 'SOT-23')");
    {
        // Only read: nothing is changed, and triggers that a writer in replica mode passes by
        // are no count of the changes.
        auto reading = CatalogueObjects::open(uri(), Purpose::Read);
        EXPECT_EQ(modes(), QStringLiteral("component:O,package:O"));
        EXPECT_FALSE(reading.ADOTable1->snapshotIsCurrent());
    }

    auto objects = CatalogueObjects::open(uri(), Purpose::Write);
    EXPECT_EQ(modes(), QStringLiteral("component:A,package:A"));
    TableDataset& table = *objects.ADOTable1;
    ASSERT_TRUE(table.snapshotIsCurrent());
    const int package = table.fieldByName(QStringLiteral("E_PACKAGE")).index();
    ASSERT_EQ(table.displayValue(2, package).toString(), QStringLiteral("SOT-23"));

    korvane::testing::SqlShell replica(uri());
    replica.run(QStringLiteral("SET session_replication_role = replica; DELETE FROM component WHERE E_TYPE = 'B'; "
                               "UPDATE component SET E_PACKAGE = 'SOT-323' WHERE E_TYPE = 'C';"));
    EXPECT_FALSE(table.snapshotIsCurrent());
    table.reread();
    EXPECT_EQ(shownTypes(table), (QStringList {"A", "C", "D"}));
    EXPECT_EQ(table.displayValue(1, package).toString(), QStringLiteral("SOT-323"));
    QueryDataset& query = *objects.ADOQuery1;
    query.setSearch(search::Search(QStringLiteral("E_TYPE"), QString()));
    query.open();
    EXPECT_EQ(shownTypes(query), (QStringList {"A", "C", "D"}));
    EXPECT_EQ(table.damage(), nullptr);
    EXPECT_EQ(query.damage(), nullptr);
}

// A writer the change counter did not see at all (its triggers disabled meanwhile): a row the
// snapshot lists and the server no longer holds is a change, never damage. Shown, edited or
// deleted, it is a row another program deleted; a command that reads every row takes the table
// as it is; and the next Browse reads the table again.
TEST_F(PostgreSQLTest, ARowGoneBehindTheChangeCounterIsAChangeNotDamage)
{
    struct Case
    {
        const char* name;
        const char* change;
        QStringList everyRow; // as a command reads them before the table is read again
        QStringList afterBrowse;
    };
    const Case cases[] = {
        {"deleted", "DELETE FROM component WHERE E_TYPE = 'B'", {"A", "C", "D"}, {"A", "C", "D"}},
        {"deleted and added", "DELETE FROM component WHERE E_TYPE = 'B'; INSERT INTO component (E_TYPE) VALUES ('E')",
            {"A", "C", "D"}, {"A", "C", "D", "E"}},
    };
    const QString refusal = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
    CatalogueObjects::open(uri(), Purpose::Write);
    const auto other = db::open(uri(), db::Connection::Mode::OpenExisting);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->execute("DELETE FROM component; INSERT INTO component (E_TYPE) VALUES ('A'), ('B'), ('C'), ('D')");
        auto shown = CatalogueObjects::open(uri(), Purpose::Write);
        auto listing = CatalogueObjects::open(uri(), Purpose::Write);
        ASSERT_TRUE(shown.ADOTable1->snapshotIsCurrent());
        ASSERT_TRUE(listing.ADOTable1->snapshotIsCurrent());
        other->execute(QStringLiteral("ALTER TABLE component DISABLE TRIGGER korvane_changes; %1; "
                                      "ALTER TABLE component ENABLE ALWAYS TRIGGER korvane_changes")
                           .arg(QLatin1String(c.change)));

        TableDataset& listed = *listing.ADOTable1;
        ASSERT_TRUE(listed.snapshotIsCurrent());
        EXPECT_EQ(typesOfEveryRow(listed), c.everyRow);
        EXPECT_EQ(listed.damage(), nullptr);
        EXPECT_FALSE(listed.snapshotIsCurrent());

        TableDataset& table = *shown.ADOTable1;
        EXPECT_EQ(shownTypes(table), (QStringList {"A", "", "C", "D"}));
        EXPECT_EQ(table.damage(), nullptr);
        table.moveTo(1);
        table.edit();
        table.fieldByName(QStringLiteral("E_FUNCTION")).setValue(QStringLiteral("NPN"));
        try {
            table.post();
            ADD_FAILURE() << "posted";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), refusal);
        }
        table.cancel();
        try {
            table.remove();
            ADD_FAILURE() << "deleted";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), refusal);
        }
        EXPECT_EQ(table.damage(), nullptr);
        table.reread();
        EXPECT_EQ(shownTypes(table), c.afterBrowse);
        EXPECT_EQ(typesOfEveryRow(table), c.afterBrowse);
    }
}

// A rule the server keeps refuses a post: the message says which database in the program's
// words, with the server's reason, and the edit stays for the user to change.
TEST_F(PostgreSQLTest, RefusalByTheServerNamesTheDatabase)
{
    auto objects = CatalogueObjects::open(uri());
    objects.ADOConnection1->connection().execute(
        "ALTER TABLE component ADD CONSTRAINT marking_not_bad CHECK (e_marking <> 'BAD')");
    TableDataset& table = *objects.ADOTable1;
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BC847B"));
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("BAD"));
    try {
        table.post();
        FAIL() << "the server's rule did not refuse the row";
    } catch (const db::Failure& failure) {
        EXPECT_EQ(failure.kind(), db::FailureKind::Rule);
        EXPECT_TRUE(failure.message().contains(database())) << text(failure.message());
        EXPECT_TRUE(isChinese(failure.message())) << text(failure.message());
        EXPECT_TRUE(failure.message().contains(QStringLiteral("marking_not_bad"))) << text(failure.message());
    }
    EXPECT_EQ(table.state(), Dataset::State::Insert);
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("1F"));
    table.post();
    EXPECT_EQ(korvane::testing::countRows(uri()), 1);
}

// A password in the address is the server's business alone: no message shows it.
TEST_F(PostgreSQLTest, PasswordInTheAddressIsNeverShown)
{
    const QString secret = QStringLiteral("s3cret-Pa55");
    QUrl withPassword(uri());
    withPassword.setUserName(QStringLiteral("korvane"));
    withPassword.setPassword(secret);
    const QString address = withPassword.toString(QUrl::FullyEncoded);
    auto objects = CatalogueObjects::open(address);
    EXPECT_FALSE(objects.ADOConnection1->connection().where().contains(secret));
    EXPECT_FALSE(readOnlyNotice(address).contains(secret));
    objects.ADOConnection1->connection().execute("ALTER TABLE component ADD CHECK (e_type <> 'BAD')");

    QStringList messages;
    TableDataset& table = *objects.ADOTable1;
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAD"));
    try {
        table.post();
    } catch (const Error& error) {
        messages << error.message();
    }
    table.cancel();
    withPassword.setPath(QStringLiteral("/no_such_catalogue"));
    try {
        CatalogueObjects::open(withPassword.toString(QUrl::FullyEncoded));
    } catch (const Error& error) {
        messages << error.message();
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains(QStringLiteral("no_such_catalogue"))) << text(messages[1]);
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(secret)) << text(message);
        EXPECT_TRUE(isChinese(message)) << text(message);
    }
}

// The server stops under the program: every operation after it ends with a failure that says
// the connection to the database is gone, soon, and none waits on a server that is not there.
TEST_F(PostgreSQLTest, ServerThatStopsGivesAClearFailureNotAWait)
{
    korvane::testing::PrivateServer server;
    ASSERT_TRUE(server.started()) << text(server.output());
    const QString address = server.uri();
    auto objects = CatalogueObjects::open(address);
    TableDataset& table = *objects.ADOTable1;
    table.append();
    table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BC847B"));
    table.post();
    table.edit();
    table.fieldByName(QStringLiteral("E_MARKING")).setValue(QStringLiteral("1F"));
    // Another connection in the middle of writing, as an import is.
    auto writer = db::open(address, db::Connection::Mode::OpenExisting);
    db::Statement insert
        = writer->prepare(writer->sql().insert(QStringLiteral("Component"), {QStringLiteral("E_TYPE")}));
    writer->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
    insert.bindText(1, QStringLiteral("BAS16"));
    insert.insert();
    server.stop();

    const korvane::testing::ReleaseWhenWaiting waits;
    const auto expectLost = [&](const char* what, const std::function<void()>& operation) {
        const int waitsBefore = waits.waits;
        try {
            operation();
            ADD_FAILURE() << what << " worked on a stopped server";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("上的目录数据库")))
                << what << ": " << text(error.message());
            EXPECT_TRUE(error.message().contains(QStringLiteral("连接已断开"))
                        || error.message().contains(QStringLiteral("无法打开")))
                << what << ": " << text(error.message());
        }
        // Nothing waits for a server that is not there.
        EXPECT_EQ(waits.waits, waitsBefore) << what;
    };
    expectLost("a write in a transaction", [&] {
        insert.bindText(1, QStringLiteral("BAS21"));
        insert.insert();
    });
    EXPECT_FALSE(writer->inTransaction());
    expectLost("a commit", [&] { writer->commit(); });
    expectLost("a post", [&] { table.post(); });
    EXPECT_EQ(table.state(), Dataset::State::Edit);
    table.cancel();
    expectLost("a new row", [&] {
        table.append();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("BAV99"));
        table.post();
    });
    table.cancel();
    expectLost("a search", [&] {
        objects.ADOQuery1->close();
        objects.ADOQuery1->setSearch(search::Search(QStringLiteral("E_TYPE"), QStringLiteral("B")));
        objects.ADOQuery1->open();
    });
    expectLost("a re-read", [&] { table.reread(); });
    expectLost("opening again", [&] { CatalogueObjects::open(address); });
    EXPECT_FALSE(objects.ADOConnection1->connection().inTransaction());
}

namespace {

struct Row
{
    std::optional<QString> type;
    std::optional<QString> marking;
};

QString shownRow(const QVariant& type, const QVariant& marking)
{
    return (type.isNull() ? QStringLiteral("<null>") : type.toString()) + QLatin1Char('|')
           + (marking.isNull() ? QStringLiteral("<null>") : marking.toString());
}

// The rows of a search as the lookup page lists them, type and marking, in order.
QStringList searched(CatalogueObjects& objects, const QString& column, const QString& text)
{
    QueryDataset& query = *objects.ADOQuery1;
    query.close();
    query.setSearch(search::Search(column, text));
    query.open();
    QStringList rows;
    for (query.first(); !query.eof(); query.next())
        rows << shownRow(query.fieldByName(QStringLiteral("E_TYPE")).value(),
            query.fieldByName(QStringLiteral("E_MARKING")).value());
    return rows;
}

// The rows the engine's search statement finds for any LIKE pattern, in the order it gives them.
QStringList engineSearched(CatalogueObjects& objects, const QString& column, const QString& pattern)
{
    db::Connection& connection = objects.ADOConnection1->connection();
    const db::Dialect& sql = connection.sql();
    const db::TableDef& table = db::componentTable();
    // The statement is the same whatever the text: the pattern takes the place of the search's.
    search::BoundStatement statement
        = search::SearchStatements(search::Search(column, {}), sql, table).rowids(search::ColumnBlobs::Possible);
    statement.parameters = {pattern};
    db::Statement search(connection, statement.sql);
    statement.bindTo(search);
    std::vector<std::int64_t> rowids;
    while (search.step())
        rowids.push_back(search.int64(0));
    db::Statement read(connection, rowByRowid(sql, table, QStringLiteral("E_TYPE, E_MARKING")));
    QStringList rows;
    for (const std::int64_t rowid : rowids) {
        read.bindInt64(1, rowid);
        EXPECT_TRUE(read.step());
        rows << shownRow(read.value(0), read.value(1));
        read.reset();
    }
    return rows;
}

// The rows the table's snapshot finds for any LIKE pattern, in its order.
QStringList snapshotSearched(CatalogueObjects& objects, const QString& column, const QString& pattern)
{
    TableDataset& table = *objects.ADOTable1;
    const int key = column == QLatin1String("E_TYPE") ? 0 : 1;
    QStringList rows;
    for (const std::int64_t rowid :
        SnapshotSearch(table.rows(), table.keyIndex()).rowids(key, search::LikeMatcher(pattern))) {
        table.moveTo(int(table.rows().find(rowid).value()));
        rows << shownRow(table.fieldByName(QStringLiteral("E_TYPE")).value(),
            table.fieldByName(QStringLiteral("E_MARKING")).value());
    }
    return rows;
}

} // namespace

// The same rows on both engines give the same search results in the same order: LIKE with % and
// _, letter case (ASCII letters only fold), text beyond ASCII, quotes, and the characters that
// other engines take as escapes or classes.
TEST(PostgreSQLAgreesWithSQLite, SearchesFindTheSameRowsInTheSameOrder)
{
    const std::vector<Row> rows = {
        {"abc", "1a"},
        {"ABC", "1A"},
        {"Abc-é", "É1"},
        {"abc-É", "é1"},
        {"晶体管", "β"},
        {"x_y", "a%b"},
        {"x\\y", "[1]"},
        {"STRASSE", "ß"},
        {"straße", "SS"},
        {"Ä-part", "ä"},
        {std::nullopt, "n"},
        {"", "e"},
        {"n", std::nullopt},
        {"O'N", "q"},
        {"a", ""},
        {"abc", std::nullopt},
        {"abc", ""},
        {"Z𝛼", "𝛼"},
        {"TAB\tX", "^$"},
    };
    FreshCatalogue file;
    FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(file, Engine::SQLite);
    KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
    std::vector<CatalogueObjects> both;
    for (const FreshCatalogue* catalogue : {&file, &server}) {
        auto database = CatalogueDatabase::open(catalogue->location());
        db::Statement insert
            = database->connection().prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES (?, ?)"));
        for (const Row& row : rows) {
            insert.bind(1, row.type ? QVariant(*row.type) : QVariant());
            insert.bind(2, row.marking ? QVariant(*row.marking) : QVariant());
            insert.run();
        }
        both.push_back(CatalogueObjects::open(catalogue->location()));
    }
    const char* patterns[] = {"%a%", "%A%", "%1A%", "%é%", "%É%", "%晶%", "_", "__", "___", "%_%", "%\\%", "%\\_%",
        "%[1]%", "%[%", "%%%", "", "%", "A%", "%C", "%β", "%ß%", "%ss%", "%ä%", "%Ä%", "%'%", "%O'N%", "%𝛼%", "_𝛼",
        "%\t%", "%^$%", "%.%", "%*%"};
    // Each pattern as SQLite's LIKE finds it over the index, as the snapshot of the file finds
    // it, and as the server's statement finds it; each search of a text as the window runs it.
    for (const char* name : {"E_TYPE", "E_MARKING"}) {
        const QString column = QString::fromLatin1(name);
        for (const char* pattern : patterns) {
            const QString like = QString::fromUtf8(pattern);
            const QStringList found = snapshotSearched(both[0], column, like);
            EXPECT_EQ(engineSearched(both[0], column, like), found) << "SQLite: " << name << " LIKE " << pattern;
            EXPECT_EQ(engineSearched(both[1], column, like), found) << "server: " << name << " LIKE " << pattern;
            if (like.size() >= 2 && like.startsWith(QLatin1Char('%')) && like.endsWith(QLatin1Char('%'))) {
                const QString text = like.mid(1, like.size() - 2);
                EXPECT_EQ(searched(both[1], column, text), searched(both[0], column, text))
                    << name << " contains " << text.toStdString();
            }
        }
    }
    // And the whole table in the same order.
    EXPECT_EQ(engineSearched(both[1], QStringLiteral("E_MARKING"), QStringLiteral("%")).size(), 17);
    EXPECT_EQ(searched(both[1], QStringLiteral("E_MARKING"), QString()).size(), 17);
}
