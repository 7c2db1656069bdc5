#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;
using korvane::testing::SqlShell;

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

// A catalogue watched through the connection of a program, while another program (the sqlite3
// shell, psql) changes it.
class ChangeWatchTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
        m_database = catalogue::CatalogueDatabase::open(m_catalogue.location());
        m_other = std::make_unique<SqlShell>(m_catalogue.location());
        m_other->run(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T1', '1A');"));
    }
    db::Connection& connection() { return m_database->connection(); }
    // Watches the connection from now on, counting the calls.
    void watch()
    {
        m_watch = connection().watchChanges([this] { ++m_heard; });
        ASSERT_NE(m_watch, nullptr);
    }
    // What dataVersion() tells once the watch has called since the count was heard.
    bool heardAChange(int heard, std::int64_t version)
    {
        return waitFor([&] { return m_heard > heard && connection().dataVersion() != version; });
    }

    FreshCatalogue m_catalogue;
    std::unique_ptr<catalogue::CatalogueDatabase> m_database;
    std::unique_ptr<SqlShell> m_other;
    std::unique_ptr<db::ChangeWatch> m_watch;
    int m_heard = 0;
};
KORVANE_ON_EACH_ENGINE(ChangeWatchTest);

} // namespace

// Each commit of another program's to either table is heard, and dataVersion() then tells a
// change; a transaction another program rolls back is no change.
TEST_P(ChangeWatchTest, AnotherProgramsCommitsAreHeard)
{
    struct Case
    {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"insert", "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T2', '2B');"},
        {"update", "UPDATE Component SET E_FUNCTION = 'NPN' WHERE E_TYPE = 'T1';"},
        {"delete", "DELETE FROM Component WHERE E_TYPE = 'T2';"},
        {"a package", "INSERT INTO Package (PACKAGE) VALUES ('SOT-23');"},
        {"a transaction of several",
            "BEGIN; DELETE FROM Package; INSERT INTO Component (E_TYPE) VALUES ('T3'); COMMIT;"},
        {"every row", "DELETE FROM Component;"},
    };
    watch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = m_heard;
        const std::int64_t version = connection().dataVersion();
        m_other->run(QString::fromUtf8(c.sql));
        EXPECT_TRUE(heardAChange(heard, version));
    }
    // Undone: nothing to tell, and the next commit is heard as ever.
    const std::int64_t version = connection().dataVersion();
    m_other->run(QStringLiteral("BEGIN; INSERT INTO Component (E_TYPE) VALUES ('T4'); ROLLBACK;"));
    EXPECT_EQ(connection().dataVersion(), version);
    const int heard = m_heard;
    m_other->run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('T5');"));
    EXPECT_TRUE(heardAChange(heard, version));
}

// Once the watch is gone nothing calls it; another watch hears again.
TEST_P(ChangeWatchTest, AWatchThatWentHearsNoMore)
{
    watch();
    m_watch.reset();
    m_watch = connection().watchChanges([this] { m_heard += 100; });
    const std::int64_t version = connection().dataVersion();
    m_other->run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('T2');"));
    ASSERT_TRUE(waitFor([&] { return m_heard >= 100; }));
    EXPECT_EQ(m_heard % 100, 0);
    EXPECT_NE(connection().dataVersion(), version);
}

// A file in SQLite's write-ahead log mode is heard through its log, also when another program
// switched the file to it after the watch began.
TEST(ChangeWatchFileTest, AFileWithAWriteAheadLogIsHeard)
{
    for (const bool walFirst : {true, false}) {
        SCOPED_TRACE(walFirst ? "in WAL mode from the start" : "switched while watched");
        FreshCatalogue made;
        ASSERT_EQ(made.make(Engine::SQLite), FreshCatalogue::Outcome::Ready);
        catalogue::CatalogueDatabase::open(made.location());
        SqlShell other(made.location());
        if (walFirst)
            other.run(QStringLiteral("PRAGMA journal_mode = WAL;"));
        auto database = catalogue::CatalogueDatabase::open(made.location());
        db::Connection& connection = database->connection();
        connection.dataVersion();
        int heard = 0;
        const auto watch = connection.watchChanges([&] { ++heard; });
        ASSERT_NE(watch, nullptr);
        if (!walFirst) {
            other.run(QStringLiteral("PRAGMA journal_mode = WAL;"));
            ASSERT_TRUE(waitFor([&] { return heard > 0; }));
        }
        for (int i = 0; i < 3; ++i) {
            const int before = heard;
            const std::int64_t version = connection.dataVersion();
            other.run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('W%1');").arg(i));
            EXPECT_TRUE(waitFor([&] { return heard > before && connection.dataVersion() != version; })) << i;
        }
    }
}

// A catalogue on a server made before its triggers notified: the owner's opening for writing
// adds them; until then, and for a user who may not add them, the change counter is asked.
TEST(ChangeWatchPostgreSQLTest, TheNoticeIsAddedByTheOwnerAndTheCounterAskedMeanwhile)
{
    FreshCatalogue made;
    KORVANE_MAKE_CATALOGUE(made, Engine::PostgreSQL);
    catalogue::CatalogueDatabase::open(made.location());
    const auto told = [&] {
        const auto connection = db::open(made.location(), db::Connection::Mode::OpenExisting);
        db::Statement triggers(*connection,
            QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'korvane_notify' AND tgenabled = 'A'"));
        return triggers.step() ? triggers.int64(0) : -1;
    };
    ASSERT_EQ(told(), 2);
    // As earlier versions made the catalogue: the counter's trigger alone.
    db::open(made.location(), db::Connection::Mode::OpenExisting)
        ->execute("DROP FUNCTION korvane_tell_change() CASCADE");
    ASSERT_EQ(told(), 0);

    // Read only: nothing added, and another program's change is heard all the same.
    {
        auto reading = catalogue::CatalogueDatabase::open(made.location(), catalogue::Purpose::Read);
        int heard = 0;
        const auto watch = reading->connection().watchChanges([&] { ++heard; });
        ASSERT_NE(watch, nullptr);
        const std::int64_t version = reading->connection().dataVersion();
        SqlShell other(made.location());
        other.run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('T1');"));
        EXPECT_TRUE(waitFor([&] { return heard > 0 && reading->connection().dataVersion() != version; }));
    }
    EXPECT_EQ(told(), 0);
    catalogue::CatalogueDatabase::open(made.location(), catalogue::Purpose::Write);
    EXPECT_EQ(told(), 2);
}

// A catalogue on a server without the change counter cannot tell of others' changes: no watch.
TEST(ChangeWatchPostgreSQLTest, WithoutTheChangeCounterNothingIsWatched)
{
    FreshCatalogue made;
    KORVANE_MAKE_CATALOGUE(made, Engine::PostgreSQL);
    catalogue::CatalogueDatabase::open(made.location());
    db::open(made.location(), db::Connection::Mode::OpenExisting)
        ->execute("DROP TABLE korvane_changes; DROP FUNCTION korvane_note_change() CASCADE");
    auto reading = catalogue::CatalogueDatabase::open(made.location(), catalogue::Purpose::Read);
    EXPECT_EQ(reading->connection().watchChanges([] {}), nullptr);
}
