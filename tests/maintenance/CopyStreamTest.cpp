#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/Schema.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;
using korvane::testing::runCli;

namespace {

// A catalogue file of rows in no order of their keys, with gaps in their rowids, nulls, empty
// texts, texts that need COPY's escapes and a picture holding every byte.
QString sourceFile(const FreshCatalogue& folder, const char* name, const QString& more = {})
{
    QString file = folder.filePath(QString::fromLatin1(name));
    catalogue::CatalogueDatabase::open(file);
    korvane::testing::SqlShell(file).run(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE) "
            "SELECT 'T' || ((i * 7919) % 2500), 'M' || (i % 97), CASE WHEN i % 5 = 0 THEN NULL ELSE 'SOT-23' END, "
            "CASE WHEN i % 7 = 0 THEN '' ELSE 'tab' || char(9) || 'back\\slash' || char(10) || 'line' END, "
            "printf('%.*c', i % 300, 'x'), CASE WHEN i % 3 = 0 THEN NULL ELSE '2007-10-17T12:34:56' END FROM n; "
            "DELETE FROM Component WHERE rowid % 11 = 0; "
            "WITH RECURSIVE b(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM b WHERE i < 255) "
            "INSERT INTO Package (PACKAGE, IMAGE) SELECT 'ALL', 'BM' || group_concat(char(i), '') FROM b; "
            "UPDATE Package SET IMAGE = CAST(IMAGE AS BLOB); INSERT INTO Package (PACKAGE) VALUES ('NONE');")
        + more);
    return file;
}

// Every value of both tables in the order the rows were added, as the engine reads them.
std::vector<QByteArray> rowsInOrder(const QString& location)
{
    auto connection = db::open(location, db::Connection::Mode::ReadOnly);
    std::vector<QByteArray> values;
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        db::Statement read = connection->prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(dataset::readableColumns(connection->sql(), *table), table->name, connection->sql().rowid()));
        while (read.step()) {
            for (int c = 0; c < int(table->fields.size()); ++c) {
                if (read.isNull(c))
                    values.emplace_back("null");
                else if (table->fields[std::size_t(c)].kind == db::FieldKind::Blob)
                    values.push_back("blob:" + read.blob(c));
                else
                    values.push_back("text:" + read.text(c).toUtf8());
            }
        }
    }
    return values;
}

int rowsOf(const QString& location, const db::TableDef& table)
{
    auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    db::Statement count = connection->prepare(connection->sql().countRows(table.name));
    return count.step() ? int(count.int64(0)) : -1;
}

// 40,000 rows more, the 31,000th of them of the type X: in the fourth piece of the rows when the
// stream is made again in pieces.
QString fourPiecesMore()
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                          "INSERT INTO Component (E_TYPE, E_MARKING) SELECT CASE WHEN i = 31000 THEN 'X' ELSE 'P' || "
                          "i END, 'K' || (i % 13) FROM n;");
}

class CopyStreamTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override { KORVANE_MAKE_CATALOGUE(m_target, GetParam()); }
    // The target with its tables, as another program may have set them up before the copy.
    void makeTarget() { catalogue::CatalogueDatabase::open(m_target.location()); }

    FreshCatalogue m_target;
};

} // namespace

// The rows reach the target in the source's order, each value as it was, and come back from it so.
TEST_P(CopyStreamTest, RowsGoAndComeBackInTheirOrderWithEveryValue)
{
    const QString source = sourceFile(m_target, "source.mdb");
    const std::vector<QByteArray> original = rowsInOrder(source);
    ASSERT_GT(original.size(), std::size_t(2000 * 6));
    const auto there = runCli({QStringLiteral("copy"), source, m_target.location()});
    ASSERT_EQ(there.status, 0) << there.err.toStdString();
    EXPECT_TRUE(
        there.out.contains(QStringLiteral("已复制 %1 个器件、2 个封装").arg(rowsOf(source, db::componentTable()))))
        << there.out.toStdString();
    EXPECT_TRUE(rowsInOrder(m_target.location()) == original);
    const QString back = m_target.filePath(QStringLiteral("back.mdb"));
    const auto again = runCli({QStringLiteral("copy"), m_target.location(), back});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(rowsInOrder(back) == original);
}

// Another program's trigger on the target drops some rows without an error: the copy fails naming
// the first of them, and the target keeps none of the copy.
TEST_P(CopyStreamTest, RowsATriggerOfTheTargetDropsFailTheCopyNamingTheFirst)
{
    makeTarget();
    korvane::testing::addDroppingTrigger(m_target.location(), QStringLiteral("Component"), QStringLiteral("INSERT"),
        QStringLiteral("NEW.E_TYPE = 'T17' OR NEW.E_TYPE = 'T5'"));
    const QString source = sourceFile(m_target, "source.mdb");
    // Which of the two the source holds first, as the copy meets them.
    const QString first = korvane::testing::SqlShell(source).run(
        QStringLiteral("SELECT E_MARKING FROM Component WHERE E_TYPE IN ('T17', 'T5') ORDER BY rowid LIMIT 1;"));
    const QString firstType = korvane::testing::SqlShell(source).run(
        QStringLiteral("SELECT E_TYPE FROM Component WHERE E_TYPE IN ('T17', 'T5') ORDER BY rowid LIMIT 1;"));
    const auto copied = runCli({QStringLiteral("copy"), source, m_target.location()});
    EXPECT_EQ(copied.status, 1);
    EXPECT_TRUE(copied.out.isEmpty()) << copied.out.toStdString();
    EXPECT_TRUE(copied.err.contains(QStringLiteral("器件 “%1”（代码 “%2”）没有加入表 Component").arg(firstType, first)))
        << copied.err.toStdString();
    EXPECT_EQ(rowsOf(m_target.location(), db::componentTable()), 0);
    EXPECT_EQ(rowsOf(m_target.location(), db::packageTable()), 0);
}

// The copy is one change of the target: a program that watches its change counter sees it.
TEST_P(CopyStreamTest, ACopyChangesTheCounterOtherProgramsWatch)
{
    makeTarget();
    const auto watcher = db::open(m_target.location(), db::Connection::Mode::OpenExisting);
    const std::int64_t before = watcher->dataVersion();
    const auto copied = runCli({QStringLiteral("copy"), sourceFile(m_target, "source.mdb"), m_target.location()});
    ASSERT_EQ(copied.status, 0) << copied.err.toStdString();
    EXPECT_NE(watcher->dataVersion(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, CopyStreamTest,
    ::testing::Values(korvane::testing::Engine::SQLite, korvane::testing::Engine::PostgreSQL),
    korvane::testing::engineName);

// A rule another program gave the server's table refuses a row: the copy names the first row it
// refuses and the server's reason, and keeps nothing.
TEST(CopyStreamOnPostgreSQLTest, ARowTheServersRulesRefuseIsNamedAndNothingIsKept)
{
    struct Case
    {
        const char* rule;
        const char* more; // rows the source holds besides its own
        const char* named;
        const char* reason;
    };
    const Case cases[] = {
        {"ALTER TABLE component ADD CONSTRAINT other_rule CHECK (E_FUNCTION IS DISTINCT FROM 'refused')",
            "INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION) VALUES ('R1', 'K1', 'refused'), "
            "('R2', 'K2', 'refused');",
            "器件 “R1”（代码 “K1”）：", "other_rule"},
        {"CREATE UNIQUE INDEX other_unique ON component (E_TYPE)",
            "INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('T3', 'again');", "器件 “T3”（代码 “again”）：",
            "other_unique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        FreshCatalogue server;
        KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
        catalogue::CatalogueDatabase::open(server.location());
        db::open(server.location(), db::Connection::Mode::OpenExisting)->execute(QString::fromUtf8(c.rule));
        const QString source = sourceFile(server, "source.mdb", QString::fromUtf8(c.more));
        const auto copied = runCli({QStringLiteral("copy"), source, server.location()});
        EXPECT_EQ(copied.status, 1);
        EXPECT_TRUE(copied.err.contains(QString::fromUtf8(c.named)) && copied.err.contains(QString::fromUtf8(c.reason))
                    && copied.err.contains(QStringLiteral("没有复制任何内容")))
            << copied.err.toStdString();
        EXPECT_EQ(rowsOf(server.location(), db::componentTable()), 0);
        EXPECT_EQ(rowsOf(server.location(), db::packageTable()), 0);
    }
}

// When the stream falls short, the rows are streamed again in pieces, and the piece that falls
// short is added a row at a time: here a trigger drops one row, in the fourth piece of them, the
// first two times it is given, and no other. The copy then holds the same rows in the same order
// as one that streamed them.
TEST(CopyStreamOnPostgreSQLTest, RowsAddedAgainInPiecesAreTheRowsTheStreamGives)
{
    FreshCatalogue streamed;
    KORVANE_MAKE_CATALOGUE(streamed, Engine::PostgreSQL);
    const QString source = sourceFile(streamed, "source.mdb", fourPiecesMore());
    ASSERT_EQ(runCli({QStringLiteral("copy"), source, streamed.location()}).status, 0);

    FreshCatalogue again;
    KORVANE_MAKE_CATALOGUE(again, Engine::PostgreSQL);
    catalogue::CatalogueDatabase::open(again.location());
    const auto other = db::open(again.location(), db::Connection::Mode::OpenExisting);
    // A sequence is not rolled back with the stream that called it.
    other->execute(QStringLiteral("CREATE SEQUENCE other_seen"));
    other->execute(QStringLiteral(
        "CREATE FUNCTION other_drops_twice() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.E_TYPE = 'X' THEN "
        "IF nextval('other_seen') <= 2 THEN RETURN NULL; END IF; END IF; RETURN NEW; END $$"));
    other->execute(QStringLiteral("CREATE TRIGGER other_drops_twice BEFORE INSERT ON component FOR EACH ROW EXECUTE "
                                  "FUNCTION other_drops_twice()"));
    const auto copied = runCli({QStringLiteral("copy"), source, again.location()});
    ASSERT_EQ(copied.status, 0) << copied.err.toStdString();
    db::Statement seen = other->prepare(QStringLiteral("SELECT last_value FROM other_seen"));
    ASSERT_TRUE(seen.step());
    EXPECT_EQ(seen.int64(0), 3);
    EXPECT_EQ(rowsOf(again.location(), db::componentTable()), rowsOf(source, db::componentTable()));
    EXPECT_TRUE(rowsInOrder(again.location()) == rowsInOrder(streamed.location()));
    EXPECT_TRUE(rowsInOrder(again.location()) == rowsInOrder(source));
}

// A rule that refuses a row far on in the table: the copy names it, having streamed the rows
// before it again in pieces rather than a row at a time.
TEST(CopyStreamOnPostgreSQLTest, ARowRefusedFarOnIsNamedAfterTheRowsBeforeItInPieces)
{
    FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
    catalogue::CatalogueDatabase::open(server.location());
    const auto other = db::open(server.location(), db::Connection::Mode::OpenExisting);
    other->execute(QStringLiteral("ALTER TABLE component ADD CONSTRAINT other_rule CHECK (E_TYPE <> 'X')"));
    other->execute(QStringLiteral("CREATE SEQUENCE other_seen"));
    other->execute(QStringLiteral("CREATE FUNCTION other_counts() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "PERFORM nextval('other_seen'); RETURN NEW; END $$"));
    other->execute(QStringLiteral(
        "CREATE TRIGGER other_counts AFTER INSERT ON component FOR EACH STATEMENT EXECUTE FUNCTION other_counts()"));
    const QString source = sourceFile(server, "source.mdb", fourPiecesMore());
    const auto copied = runCli({QStringLiteral("copy"), source, server.location()});
    EXPECT_EQ(copied.status, 1);
    EXPECT_TRUE(copied.err.contains(QStringLiteral("器件 “X”（代码 “K%1”）：").arg(31000 % 13))
                && copied.err.contains(QStringLiteral("other_rule")))
        << copied.err.toStdString();
    EXPECT_EQ(rowsOf(server.location(), db::componentTable()), 0);
    // The statements that added rows: the pieces before the refused row's, each one statement, and
    // the rows of its piece before it one at a time (a sequence keeps what the rollback undid).
    db::Statement seen = other->prepare(QStringLiteral("SELECT last_value FROM other_seen"));
    ASSERT_TRUE(seen.step());
    EXPECT_LT(seen.int64(0), 10000);
}
