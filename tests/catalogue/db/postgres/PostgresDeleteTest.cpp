/*
 * Runs deleteAll on a new PostgreSQL catalogue for each entry in a table of SQL texts. Each round
 * stores three rows through the program's connection, lets a second connection run the entry's
 * SQL, then deletes and commits in a write batch. The error message, if one is thrown, is kept and
 * compared with the rows that are really left, which are counted by location and not through the
 * batch.
 */
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::countRows;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;

namespace {

struct OtherProgramsWork
{
    const char* name;
    // What the other program puts on the catalogue after the rows A, B and C are in: each way
    // keeps or puts back the row B when the whole table is deleted.
    const char* sql;
};

} // namespace

// Deleting the whole table on the server, as delete-all does within its write batch, says how
// many rows are left whatever another program put on the catalogue keeps or puts back a row; the
// other rows are gone, and with nothing of another program's every row is.
TEST(PostgreSQLDeleteAll, SaysHowManyRowsAnotherProgramKeptOrPutBack)
{
    // A BEFORE row trigger that returns NULL makes PostgreSQL skip that row's delete, while an
    // AFTER trigger's return value is ignored, so those cases insert B again. The trigger without
    // FOR EACH ROW fires once per statement and so adds one B. The NOT EXISTS test holds the
    // counter case to a single B however often that table is written. In the inheriting case B
    // lives in the child table, which both a delete from and a count of Component reach.
    const OtherProgramsWork cases[] = {
        {"nothing", ""},
        {"a trigger before each row",
            "CREATE FUNCTION other_keeps() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
            "CREATE TRIGGER other_keeps BEFORE DELETE ON Component FOR EACH ROW WHEN (old.E_TYPE = 'B') "
            "EXECUTE FUNCTION other_keeps()"},
        {"a rule", "CREATE RULE other_keeps AS ON DELETE TO Component WHERE old.E_TYPE = 'B' DO INSTEAD NOTHING"},
        {"a trigger after each row that puts it back",
            "CREATE FUNCTION other_restores() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "INSERT INTO Component (E_TYPE) VALUES (old.E_TYPE); RETURN NULL; END $$; "
            "CREATE TRIGGER other_restores AFTER DELETE ON Component FOR EACH ROW WHEN (old.E_TYPE = 'B') "
            "EXECUTE FUNCTION other_restores()"},
        {"a trigger after the statement that puts it back",
            "CREATE FUNCTION other_restores() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "INSERT INTO Component (E_TYPE) VALUES ('B'); RETURN NULL; END $$; "
            "CREATE TRIGGER other_restores AFTER DELETE ON Component EXECUTE FUNCTION other_restores()"},
        {"a trigger on the change counter's table that puts it back",
            "CREATE FUNCTION other_restores() RETURNS trigger LANGUAGE plpgsql SET search_path = public AS $$ BEGIN "
            "IF NOT EXISTS (SELECT FROM Component WHERE E_TYPE = 'B') THEN "
            "INSERT INTO Component (E_TYPE) VALUES ('B'); END IF; RETURN NULL; END $$; "
            "CREATE TRIGGER other_restores AFTER INSERT OR UPDATE ON korvane_changes "
            "EXECUTE FUNCTION other_restores()"},
        {"a trigger of another program's under the change counter's name",
            "CREATE FUNCTION other_keeps() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
            "DROP TRIGGER korvane_changes ON Component; "
            "CREATE TRIGGER korvane_changes BEFORE DELETE ON Component FOR EACH ROW WHEN (old.E_TYPE = 'B') "
            "EXECUTE FUNCTION other_keeps()"},
        {"an inheriting table whose trigger keeps its row",
            "CREATE TABLE other_parts () INHERITS (Component); "
            "DELETE FROM Component WHERE E_TYPE = 'B'; "
            "INSERT INTO other_parts (korvane_row, E_TYPE) VALUES (1000, 'B'); "
            "CREATE FUNCTION other_keeps() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
            "CREATE TRIGGER other_keeps BEFORE DELETE ON other_parts FOR EACH ROW EXECUTE FUNCTION other_keeps()"},
    };
    const QString table = db::componentTable().name;
    for (const OtherProgramsWork& work : cases) {
        SCOPED_TRACE(work.name);
        // Each case needs its own catalogue, since the texts reuse names such as other_keeps with
        // a plain CREATE, which fails when the name exists.
        FreshCatalogue server;
        KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
        auto database = catalogue::CatalogueDatabase::open(server.location());
        db::Connection& connection = database->connection();
        connection.execute("INSERT INTO Component (E_TYPE) VALUES ('A'), ('B'), ('C')");
        const bool keeps = *work.sql != 0;
        // Runs only once the rows are in and the catalogue is open: one text moves the stored B
        // into another table, and another drops the trigger korvane_changes, which must exist by
        // then.
        if (keeps)
            db::open(server.location(), db::Connection::Mode::OpenExisting)->execute(QString::fromUtf8(work.sql));
        // Stays empty when nothing is thrown, so a silent success fails the message check in the
        // cases that keep a row.
        QString failure;
        db::WriteBatch batch(connection, table, 10000, db::Connection::TransactionKind::WriteAlone);
        // The commit is inside the try as well, so a report from either call counts.
        try {
            connection.deleteAll(table);
            batch.commit();
        } catch (const Error& error) {
            // Every Error lands here, and this check tells a report of kept rows from an unrelated
            // failure.
            EXPECT_TRUE(db::isDropped(error)) << error.what();
            failure = error.message();
            // The rows deleted stay deleted, as delete-all keeps them.
            batch.end(true);
        }
        if (keeps) {
            EXPECT_TRUE(failure.contains(QStringLiteral("表 Component 中还有 1 行没有删除"))) << failure.toStdString();
            EXPECT_EQ(countRows(server.location(), QStringLiteral("E_TYPE = 'B'")), 1);
        } else {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
        EXPECT_EQ(countRows(server.location(), QStringLiteral("E_TYPE IN ('A', 'C')")), 0);
        // The total also catches a leftover row whose type is null or unexpected, which the counts
        // by type would miss.
        EXPECT_EQ(countRows(server.location()), keeps ? 1 : 0);
    }
}
