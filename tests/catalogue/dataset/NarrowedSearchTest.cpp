#include "catalogue/db/OpenEngine.h"
#include "catalogue/search/MisreadRows.h"
#include "catalogue/search/SearchStatements.h"
#include "support/CatalogueFixture.h"
#include "support/ComponentsWithPackages.h"

#include <optional>

using namespace korvane;
using namespace korvane::catalogue;
using namespace korvane::dataset;
using namespace korvane::search;
using db::ComponentColumn;

namespace {

// The search's rows, their types in the order listed.
QStringList typesOf(Dataset& dataset, const std::vector<std::int64_t>& rowids)
{
    QStringList types;
    db::Statement type = dataset.connection().prepare(
        QStringLiteral("SELECT E_TYPE FROM Component WHERE %1 = ?").arg(dataset.connection().sql().rowid()));
    for (const std::int64_t rowid : rowids) {
        type.reset();
        type.bindInt64(1, rowid);
        types << (type.step() ? type.text(0) : QStringLiteral("?"));
    }
    return types;
}

std::vector<std::int64_t> listed(const Dataset& dataset)
{
    std::vector<std::int64_t> rowids;
    for (std::size_t i = 0; i < dataset.rows().size(); ++i)
        rowids.push_back(dataset.rows()[i].rowid);
    return rowids;
}

} // namespace

// Narrowed searches on a catalogue whose packages differ in case, in - and _, hold a quote, a
// letter outside ASCII, are empty or null, and on a file one stored as a blob.
class NarrowedSearchTest : public korvane::testing::OnEachEngine<korvane::testing::CatalogueTest>
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto database = CatalogueDatabase::open(dbPath());
        db::Connection& connection = database->connection();
        korvane::testing::addComponentsWithPackages(connection,
            {{"BC1", "1E", "SOT-23"}, {"A2", "1B", "sot-23"}, {"A1", "1A", "SOT-23"}, {"A3", "1C", "SOT-23-5"},
                {"A4", "21", "SOT_23"}, {"A5", "31", "SOT.23"}, {"A6", "IA", "SOT-23"}, {"A7", "IA", "SC-59"},
                {"B1", "1A", "O'PAK"}, {"B2", "A1", ""}, {"B3", "1D", std::nullopt}, {"B4", "X1", "ÉTUI"},
                {"B5", "X2", "étui"}, {"BC2", "1F", "SC-59"}});
        // Another program's value stored as a blob, which the search takes as its text.
        if (!onServer())
            connection.execute(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) "
                                              "VALUES ('BL1', '1G', CAST('SOT-23' AS BLOB))"));
    }

    // The engine's own statement for the search, on a connection of its own: the column's LIKE and
    // each narrowing condition's, joined by AND, as the engine's dialect matches them (SQLite's
    // LIKE; on the server the same on ASCII-folded text), in the table's order.
    std::vector<std::int64_t> engineRows(const Search& search)
    {
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        const db::Dialect& sql = other->sql();
        QStringList conditions {sql.like(search.column())};
        QStringList patterns {search.pattern()};
        for (const ColumnPattern& condition : search.narrowing()) {
            conditions << sql.like(condition.column);
            patterns << condition.pattern;
        }
        db::Statement query = other->prepare(
            QStringLiteral("SELECT %1 FROM Component WHERE %2 ORDER BY %3")
                .arg(sql.rowid(), conditions.join(QStringLiteral(" AND ")), sql.keyOrder({"E_TYPE", "E_MARKING"})));
        for (int i = 0; i < patterns.size(); ++i)
            query.bindText(i + 1, patterns[i]);
        std::vector<std::int64_t> rowids;
        while (query.step())
            rowids.push_back(query.int64(0));
        return rowids;
    }
};
KORVANE_ON_EACH_ENGINE(NarrowedSearchTest);

// The table's snapshot answers a narrowed search, and gives the rows the engine's own statement
// gives in its order, which the window's query then lists: the package compared as LIKE compares,
// ASCII letters without case, % and _ wildcards, null matching nothing, the empty pattern only the
// empty package, a letter outside ASCII only in its own case.
TEST_P(NarrowedSearchTest, TheSnapshotAnswersAsTheEnginesOwnStatement)
{
    const Search code1 = componentSearch(ComponentColumn::Marking, QStringLiteral("1"));
    const Search anyType = componentSearch(ComponentColumn::Type, QString());
    struct Case
    {
        Search search;
        QStringList types;
        bool blob = false; // the file's blob package matches too
    };
    const Case cases[] = {
        {narrowedToPackage(code1, "SOT-23"), {"A1", "A2", "BC1"}, true},
        {narrowedToPackage(code1, "sot-23"), {"A1", "A2", "BC1"}, true},
        {narrowedToPackage(anyType, "SOT-23%"), {"A1", "A2", "A3", "A6", "BC1"}, true},
        {narrowedToPackage(anyType, "SOT_23"), {"A1", "A2", "A4", "A5", "A6", "BC1"}, true},
        {narrowedToPackage(anyType, "%"),
            {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "B1", "B2", "B4", "B5", "BC1", "BC2"}, true},
        {narrowedToPackage(anyType, ""), {"B2"}},
        {narrowedToPackage(anyType, "O'PAK"), {"B1"}},
        {narrowedToPackage(anyType, "o'%"), {"B1"}},
        {narrowedToPackage(anyType, "%-5"), {"A3"}},
        {narrowedToPackage(anyType, "ÉTUI"), {"B4"}},
        {narrowedToPackage(anyType, "étui"), {"B5"}},
        {narrowedToPackage(anyType, "SOT"), {}},
        {narrowedToPackage(componentSearch(ComponentColumn::Marking, "a"), "%"), {"A1", "A6", "A7", "B1", "B2"}},
        {narrowedToPackage(alsoContaining(code1, ComponentColumn::Type, "BC"), "SOT-23"), {"BC1"}},
        {alsoContaining(code1, ComponentColumn::Type, "bc"), {"BC1", "BC2"}},
        {alsoContaining(code1, ComponentColumn::Type, "_"),
            {"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "B4", "BC1", "BC2"}, true},
    };
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    QueryDataset& query = *objects.ADOQuery1;
    for (const Case& c : cases) {
        const QString shown = SearchStatements(c.search, table.connection().sql(), db::componentTable()).shown();
        SCOPED_TRACE(shown.toStdString());
        QStringList expected = c.types;
        if (c.blob && !onServer())
            expected << QStringLiteral("BL1");
        const std::vector<std::int64_t> engine = engineRows(c.search);
        EXPECT_EQ(typesOf(table, engine), expected);
        const auto found = table.searchRows(c.search);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ((*found)[MatchGroup::Exact], engine);
        query.close();
        query.setSearch(c.search);
        query.open();
        EXPECT_EQ(listed(query), engine);
        EXPECT_EQ(query.recordCount(), int(engine.size()));
        EXPECT_EQ(query.sql(), shown);
    }

    // The misread readings keep to the narrowing too, in their groups, whoever answers them.
    const Search misread = narrowedToPackage(
        Search(QStringLiteral("E_MARKING"), QStringLiteral("1A"), {true, true}), QStringLiteral("SOT-23"));
    const auto snapshot = table.searchRows(misread);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(typesOf(table, (*snapshot)[MatchGroup::Exact]), QStringList {"A1"});
    EXPECT_EQ(typesOf(table, (*snapshot)[MatchGroup::Similar]), QStringList {"A6"});
    const FoundRows engine = engineMisreadRows(
        table.connection(), SearchStatements(misread, table.connection().sql(), db::componentTable()));
    EXPECT_EQ(snapshot->groups, engine.groups);
}

// The package held beside the snapshot follows the table: a package changed through the table
// itself is seen by the next narrowed search, which the snapshot still answers; after another
// program's change the engine answers, and after Browse the snapshot again.
TEST_P(NarrowedSearchTest, TheHeldPackagesFollowTheTable)
{
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    const Search sot23 = narrowedToPackage(componentSearch(ComponentColumn::Type, QString()), "SOT-23");
    const auto check = [&](const char* when, bool fromSnapshot, const QStringList& types) {
        SCOPED_TRACE(when);
        const std::vector<std::int64_t> engine = engineRows(sot23);
        QStringList expected = types;
        if (!onServer())
            expected << QStringLiteral("BL1");
        EXPECT_EQ(typesOf(table, engine), expected);
        const auto found = table.searchRows(sot23);
        ASSERT_EQ(found.has_value(), fromSnapshot);
        if (found) {
            EXPECT_EQ((*found)[MatchGroup::Exact], engine);
        }
        QueryDataset& query = *objects.ADOQuery1;
        query.close();
        query.setSearch(sot23);
        query.open();
        EXPECT_EQ(listed(query), engine);
    };
    check("at first", true, {"A1", "A2", "A6", "BC1"});

    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("A7")}));
    table.edit();
    table.fieldByName(QStringLiteral("E_PACKAGE")).setValue(QStringLiteral("Sot-23"));
    table.post();
    ASSERT_TRUE(table.locate(QStringLiteral("E_TYPE"), {QStringLiteral("A1")}));
    table.edit();
    table.fieldByName(QStringLiteral("E_PACKAGE")).clear();
    table.post();
    check("after changes through the table", true, {"A2", "A6", "A7", "BC1"});

    executeElsewhere(QStringLiteral("UPDATE Component SET E_PACKAGE = 'SOT-23' WHERE E_TYPE = 'B2'"));
    check("after another program's change", false, {"A2", "A6", "A7", "B2", "BC1"});
    table.reread();
    check("after Browse", true, {"A2", "A6", "A7", "B2", "BC1"});
}

// Rows far apart in the table, whose rowids the column held beside the snapshot then keeps with
// the rows' values, are found as the engine finds them.
TEST_P(NarrowedSearchTest, RowsFarApartAreFoundAsTheEngineFindsThem)
{
    {
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        for (const auto& [at, type] : {std::pair {100000, "F1"}, std::pair {900000, "F2"}})
            other->execute(
                QStringLiteral("INSERT INTO Component (%1, E_TYPE, E_MARKING, E_PACKAGE) %2 VALUES "
                               "(%3, '%4', '1Z', 'FAR')")
                    .arg(other->sql().rowid(), onServer() ? QStringLiteral("OVERRIDING SYSTEM VALUE") : QString(),
                        QString::number(at), QLatin1String(type)));
    }
    auto objects = CatalogueObjects::open(dbPath());
    TableDataset& table = *objects.ADOTable1;
    for (const char* package : {"FAR", "far", "F%", "%R"}) {
        SCOPED_TRACE(package);
        const Search search = narrowedToPackage(componentSearch(ComponentColumn::Type, QString()), package);
        const std::vector<std::int64_t> engine = engineRows(search);
        EXPECT_EQ(typesOf(table, engine), (QStringList {"F1", "F2"}));
        const auto found = table.searchRows(search);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ((*found)[MatchGroup::Exact], engine);
    }
}
