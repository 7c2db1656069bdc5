#include "catalogue/search/Search.h"

#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/postgres/PostgresDialect.h"
#include "catalogue/db/sqlite/SqliteDialect.h"
#include "catalogue/search/SearchStatements.h"
#include "core/Error.h"
#include "support/CatalogueFixture.h"

using namespace korvane;
using namespace korvane::db;
using namespace korvane::search;
using korvane::testing::CatalogueTest;

namespace korvane::search {
inline void PrintTo(const BoundStatement& statement, std::ostream* out)
{
    ::PrintTo(statement.sql, out);
    *out << " with ";
    ::PrintTo(statement.parameters, out);
}
} // namespace korvane::search

// The statement a search is shown as: the prefix of its column and the pattern "%" + text + "%"
// as a string literal, every quote in it doubled; % and _ are the text's own.
TEST(SearchTest, StandsForTheStatementOfItsColumnAndText)
{
    struct Case
    {
        ComponentColumn column;
        const char* text;
        const char* pattern;
        const char* statement;
    };
    const Case cases[] = {
        {ComponentColumn::Type, "A7", "%A7%", "Select * From component where E_TYPE Like'%A7%'"},
        {ComponentColumn::Marking, "O'N", "%O'N%", "Select * From component where E_MARKING Like'%O''N%'"},
        {ComponentColumn::Marking, "", "%%", "Select * From component where E_MARKING Like'%%'"},
        {ComponentColumn::Type, "''", "%''%", "Select * From component where E_TYPE Like'%''''%'"},
        {ComponentColumn::Type, "5%_%1", "%5%_%1%", "Select * From component where E_TYPE Like'%5%_%1%'"},
        {ComponentColumn::Type, " 晶体管 ", "% 晶体管 %", "Select * From component where E_TYPE Like'% 晶体管 %'"},
    };
    for (const Case& c : cases) {
        const Search search = componentSearch(c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(search.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(search.pattern(), QString::fromUtf8(c.pattern)) << c.text;
        for (const Dialect* sql : {&sqlite::dialect(), &postgres::dialect()})
            EXPECT_EQ(SearchStatements(search, *sql, componentTable()).shown(), QString::fromUtf8(c.statement))
                << c.text;
        EXPECT_TRUE(search.isPlain());
    }
    const Search misread(QStringLiteral("E_MARKING"), QStringLiteral("1A"), {true, true});
    EXPECT_EQ(SearchStatements(misread, sqlite::dialect(), componentTable()).shown(),
        QStringLiteral("Select * From component where E_MARKING Like'%1A%'"));
    EXPECT_EQ(componentSearch(ComponentColumn::Type, {}).column(), QStringLiteral("E_TYPE"));
    EXPECT_EQ(componentSearch(ComponentColumn::Marking, {}).column(), QStringLiteral("E_MARKING"));
    EXPECT_FALSE(Search(QStringLiteral("E_MARKING"), QStringLiteral("1A"), {true, false}).isPlain());
}

// The statements each engine runs a search by, the search's pattern or patterns bound in order:
// the window's rowids and korvane-cli's rows are one statement with two SELECT lists, the engine's
// LIKE without a cast where the column holds no blob; its misread statement matches each pattern
// once, the similar reading's holding the exact one.
TEST(SearchStatementsTest, GivesEachEngineTheStatementsThatRunTheSearch)
{
    const Search type = componentSearch(ComponentColumn::Type, QStringLiteral("74"));
    const Search code = componentSearch(ComponentColumn::Marking, QStringLiteral("1A"));
    const SearchStatements onFile(type, sqlite::dialect(), componentTable());
    const QString fileOrder = QStringLiteral(" ORDER BY E_TYPE COLLATE BINARY, E_MARKING COLLATE BINARY, rowid");
    EXPECT_EQ(onFile.rowids(ColumnBlobs::Possible),
        (BoundStatement {"SELECT rowid FROM Component WHERE CAST(E_TYPE AS TEXT) LIKE ?" + fileOrder, {"%74%"}}));
    EXPECT_EQ(onFile.rowids(ColumnBlobs::None),
        (BoundStatement {"SELECT rowid FROM Component WHERE E_TYPE LIKE ?" + fileOrder, {"%74%"}}));
    EXPECT_EQ(onFile.rows(QStringLiteral("E_TYPE, E_MARKING"), ColumnBlobs::None),
        (BoundStatement {"SELECT E_TYPE, E_MARKING FROM Component WHERE E_TYPE LIKE ?" + fileOrder, {"%74%"}}));
    EXPECT_EQ(SearchStatements(Search(code.column(), code.text(), {true, true}), sqlite::dialect(), componentTable())
                  .misread(),
        (BoundStatement {"SELECT rowid, E_MARKING FROM Component WHERE CAST(E_MARKING AS TEXT) LIKE ? OR "
                         "CAST(E_MARKING AS TEXT) LIKE ? OR CAST(E_MARKING AS TEXT) LIKE ? OR "
                         "CAST(E_MARKING AS TEXT) LIKE ?"
                             + fileOrder,
            {"%1A%", "%IA%", "%LA%", "%7A%"}}));

    const QString folded = QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')");
    const QString like = folded.arg(QStringLiteral("E_MARKING")) + QStringLiteral(" COLLATE \"C\" LIKE ")
                         + folded.arg(QStringLiteral("?::text")) + QStringLiteral(" ESCAPE ''");
    const QString serverOrder = QStringLiteral(
        " ORDER BY E_TYPE COLLATE \"C\" NULLS FIRST, E_MARKING COLLATE \"C\" NULLS FIRST, korvane_row");
    const SearchStatements onServer(code, postgres::dialect(), componentTable());
    const BoundStatement serverRowids {"SELECT korvane_row FROM Component WHERE " + like + serverOrder, {"%1A%"}};
    EXPECT_EQ(onServer.rowids(ColumnBlobs::Possible), serverRowids);
    EXPECT_EQ(onServer.rowids(ColumnBlobs::None), serverRowids);
    EXPECT_EQ(SearchStatements(Search(code.column(), code.text(), {false, true}), postgres::dialect(), componentTable())
                  .misread(),
        (BoundStatement {"SELECT korvane_row, E_MARKING FROM Component WHERE " + like + serverOrder, {"%1A%"}}));

    for (const Dialect* sql : {&sqlite::dialect(), &postgres::dialect()})
        for (const Search& search : {type, code})
            for (const ColumnBlobs blobs : {ColumnBlobs::Possible, ColumnBlobs::None}) {
                const SearchStatements statements(search, *sql, componentTable());
                EXPECT_EQ(statements.rows(sql->rowid(), blobs), statements.rowids(blobs));
            }
}

class QuerySearchTest : public korvane::testing::OnEachEngine<CatalogueTest>
{ };
KORVANE_ON_EACH_ENGINE(QuerySearchTest);

// The query dataset holds a search as its statement: every row without one, the search's rows
// with one, a column named in any letter case as the schema names it; what it cannot run is
// refused when it is set, and nothing changes while the dataset is open.
TEST_P(QuerySearchTest, RunsTheSearchItHoldsAndRefusesWhatItCannotRun)
{
    addComponents({{"BC847B", "1F"}, {"BAV99", "A7"}, {"O'NEIL", "1A"}});
    auto objects = catalogue::CatalogueObjects::open(dbPath());
    dataset::QueryDataset& query = *objects.ADOQuery1;
    const auto types = [&] {
        QStringList listed;
        for (query.first(); !query.eof(); query.next())
            listed << query.fieldByName(QStringLiteral("E_TYPE")).asString();
        return listed;
    };
    const auto refusal = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& error) {
            return error.message();
        }
        return QString();
    };

    EXPECT_EQ(query.sql(), QStringLiteral("select * from component"));
    query.open();
    EXPECT_EQ(query.recordCount(), 3);
    const QString opened = QStringLiteral("数据集已打开，不能进行此操作");
    EXPECT_EQ(refusal([&] { query.setSearch(Search(QStringLiteral("E_TYPE"), QStringLiteral("B"))); }), opened);
    EXPECT_EQ(refusal([&] { query.clearSearch(); }), opened);
    EXPECT_EQ(query.sql(), QStringLiteral("select * from component"));

    query.close();
    query.setSearch(Search(QStringLiteral("e_marking"), QStringLiteral("1")));
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_MARKING Like'%1%'"));
    query.open();
    EXPECT_EQ(types(), (QStringList {"BC847B", "O'NEIL"}));
    query.close();
    query.setSearch(componentSearch(ComponentColumn::Type, QStringLiteral("'N")));
    query.open();
    EXPECT_EQ(types(), QStringList {"O'NEIL"});
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_TYPE Like'%''N%'"));

    query.close();
    EXPECT_EQ(refusal([&] { query.setSearch(Search(QStringLiteral("E_NOPE"), QStringLiteral("1"))); }),
        QStringLiteral("表 Component 没有 E_NOPE 列"));
    EXPECT_EQ(query.search(), componentSearch(ComponentColumn::Type, QStringLiteral("'N"))); // as it was
    // A search with misread options runs; its statement is the plain one's.
    query.setSearch(Search(QStringLiteral("e_marking"), QStringLiteral("IA"), {true, true}));
    EXPECT_EQ(query.search(), Search(QStringLiteral("E_MARKING"), QStringLiteral("IA"), {true, true}));
    EXPECT_EQ(query.sql(), QStringLiteral("Select * From component where E_MARKING Like'%IA%'"));
    query.open();
    EXPECT_EQ(types(), QStringList {"O'NEIL"});
    query.close();

    query.clearSearch();
    EXPECT_EQ(query.sql(), QStringLiteral("select * from component"));
    EXPECT_FALSE(query.search());
    query.open();
    EXPECT_EQ(query.recordCount(), 3);
}

// Reads that must see one state begin a read transaction of their own, unless the connection is
// in one already, which they then leave open.
TEST_P(QuerySearchTest, ConsistentReadOpensATransactionOnlyWhenNoneIsOpen)
{
    auto database = catalogue::CatalogueDatabase::open(dbPath());
    db::Connection& connection = database->connection();
    {
        db::ConsistentRead read(connection);
        EXPECT_TRUE(connection.inTransaction());
        read.commit();
        EXPECT_FALSE(connection.inTransaction());
    }
    {
        db::ConsistentRead read(connection);
    }
    EXPECT_FALSE(connection.inTransaction()); // rolled back without a commit
    db::Transaction outer(connection, db::Transaction::Kind::Read);
    {
        db::ConsistentRead read(connection);
        read.commit();
    }
    EXPECT_TRUE(connection.inTransaction());
    outer.commit();
    EXPECT_FALSE(connection.inTransaction());
}
