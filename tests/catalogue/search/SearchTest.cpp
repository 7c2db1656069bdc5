#include "catalogue/search/Search.h"

#include "catalogue/db/ConsistentRead.h"
#include "core/Error.h"
#include "support/CatalogueFixture.h"

using namespace korvane;
using namespace korvane::db;
using namespace korvane::search;
using korvane::testing::CatalogueTest;

// The statement a search stands for: the prefix of its column and the pattern "%" + text + "%"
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
        EXPECT_EQ(search.statement(componentTable()), QString::fromUtf8(c.statement)) << c.text;
        EXPECT_TRUE(search.isPlain());
    }
    EXPECT_EQ(componentSearch(ComponentColumn::Type, {}).column(), QStringLiteral("E_TYPE"));
    EXPECT_EQ(componentSearch(ComponentColumn::Marking, {}).column(), QStringLiteral("E_MARKING"));
    EXPECT_FALSE(Search(QStringLiteral("E_MARKING"), QStringLiteral("1A"), {true, false}).isPlain());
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
