#include "catalogue/search/MisreadExpansion.h"
#include "catalogue/search/MisreadMatcher.h"
#include "catalogue/search/SearchStatements.h"
#include "support/CatalogueFixture.h"

#include <map>
#include <random>
#include <set>

using namespace korvane;
using namespace korvane::search;
using korvane::testing::CatalogueTest;
using korvane::testing::ComponentRow;

namespace {

constexpr MisreadOptions similar {true, false};
constexpr MisreadOptions rotated {false, true};
constexpr MisreadOptions both {true, true};

// A search's rows as "TYPE group", in the order the dataset lists them.
QStringList listed(dataset::QueryDataset& query)
{
    QStringList rows;
    for (int i = 0; i < query.recordCount(); ++i) {
        query.moveTo(i);
        rows << query.fieldByName(QStringLiteral("E_TYPE")).asString() + QLatin1Char(' ')
                    + matchGroupName(dataset::QueryDataset::matchGroup(query.rows()[std::size_t(i)]));
    }
    return rows;
}

using Grouped = std::vector<std::pair<std::int64_t, MatchGroup>>;

Grouped grouped(const dataset::Dataset& dataset)
{
    Grouped rows;
    for (std::size_t i = 0; i < dataset.rows().size(); ++i)
        rows.emplace_back(dataset.rows()[i].rowid, dataset::QueryDataset::matchGroup(dataset.rows()[i]));
    return rows;
}

std::string describe(const QString& column, const QString& text, MisreadOptions options)
{
    return column.toStdString() + " '" + text.toStdString() + "'" + (options.similar ? " similar" : "")
           + (options.rotated ? " rotated" : "");
}

} // namespace

// A search with misread options on each engine, answered from the table's snapshot in the window
// and by the engine's statement in korvane-cli.
class MisreadSearchTest : public korvane::testing::OnEachEngine<CatalogueTest>
{ };
KORVANE_ON_EACH_ENGINE(MisreadSearchTest);

// For each misread code, the rows it must find: exact ones first, then similar, then rotated,
// each group in the table's type order (bytes: lower case after upper), the same from the snapshot
// and from the engine (on a server the engine answers both). A character without an image upside down (A, W's lower
// case) leaves only the plain reading.
TEST_P(MisreadSearchTest, FindsEachMisreadCodeInItsGroupInTheTablesOrder)
{
    addComponents({{"Z01", "X1A"}, {"A01", "1A"}, {"a00", "IA"}, {"A02", "IA"}, {"A03", "1a"}, {"A04", "lA"},
        {"A05", "7A"}, {"E01", "中1A"}, {"AD9", "x"}, {"B01", "6W"}, {"B02", "M9"}, {"B03", "GW"}, {"B04", "m9"},
        {"B05", "W6"}, {"C01", "n1"}, {"C02", "1u"}, {"C03", "MS"}, {"C04", "5W"}, {"C05", "SW"}, {"C06", "N1"},
        {"D01", {}}, {"D02", "1A"}});
    struct Case
    {
        const char* column;
        const char* text;
        MisreadOptions options;
        QStringList rows;
    };
    const Case cases[] = {
        {"E_MARKING", "1A", similar,
            {"A01 exact", "A03 exact", "D02 exact", "E01 exact", "Z01 exact", "A02 similar", "A04 similar",
                "A05 similar", "a00 similar"}},
        // A has no image: the rotated reading is impossible, only the plain one is searched.
        {"E_MARKING", "1A", rotated, {"A01 exact", "A03 exact", "D02 exact", "E01 exact", "Z01 exact"}},
        {"E_MARKING", "1A", both,
            {"A01 exact", "A03 exact", "D02 exact", "E01 exact", "Z01 exact", "A02 similar", "A04 similar",
                "A05 similar", "a00 similar"}},
        // 6W upside down is M9, in either letter case; W6 is only the text reversed.
        {"E_MARKING", "6W", rotated, {"B01 exact", "B02 rotated", "B04 rotated"}},
        {"E_MARKING", "6w", both, {"B01 exact", "B03 similar", "B02 rotated", "B04 rotated"}},
        {"E_MARKING", "M9", rotated, {"B02 exact", "B04 exact", "B01 rotated"}},
        // u turned is n; N turned is N or u. A letter is turned in both its cases: U, which has no
        // image, stands for u too, turned n.
        {"E_MARKING", "1u", rotated, {"C02 exact", "C01 rotated", "C06 rotated"}},
        {"E_MARKING", "1U", rotated, {"C02 exact", "C01 rotated", "C06 rotated"}},
        {"E_MARKING", "N1", rotated, {"C01 exact", "C06 exact", "C02 rotated"}},
        // 5 has no image, its look-alike S has: with both, 5W turned is MS.
        {"E_MARKING", "5W", rotated, {"C04 exact"}},
        {"E_MARKING", "5W", both, {"C04 exact", "C05 similar", "C03 rotated"}},
        // % and _ stay wildcards, each its own image: 6_ turned is _9, M% turned %W.
        {"E_MARKING", "6_", rotated, {"B01 exact", "B02 rotated", "B04 rotated"}},
        {"E_MARKING", "M%", rotated,
            {"B02 exact", "B04 exact", "C03 exact", "B01 rotated", "B03 rotated", "B05 rotated", "C04 rotated",
                "C05 rotated"}},
        // The type column takes the options alike: D for 0.
        {"E_TYPE", "a0", similar,
            {"A01 exact", "A02 exact", "A03 exact", "A04 exact", "A05 exact", "a00 exact", "AD9 similar"}},
        {"E_MARKING", "QQQ", both, {}},
    };

    auto objects = catalogue::CatalogueObjects::open(dbPath());
    dataset::QueryDataset& fromSnapshot = *objects.ADOQuery1;
    dataset::QueryDataset fromEngine(objects.ADOConnection1->connection(), db::componentTable());
    for (const Case& c : cases) {
        const Search search(QString::fromLatin1(c.column), QString::fromUtf8(c.text), c.options);
        SCOPED_TRACE(describe(search.column(), search.text(), c.options));
        // The snapshot stands for the table on both engines (the server's change counter says so).
        ASSERT_TRUE(objects.ADOTable1->searchRows(search).has_value());
        for (dataset::QueryDataset* query : {&fromSnapshot, &fromEngine}) {
            query->close();
            query->setSearch(search);
            query->open();
            EXPECT_EQ(listed(*query), c.rows) << (query == &fromEngine ? "engine" : "snapshot");
        }
    }
}

// The differential check: a search with options finds what the plain search finds run once per
// expanded pattern (every pattern, also where the engine runs the canonical form instead): exact
// the plain search of the text, similar what the similar patterns find besides, rotated what the
// rotated ones find besides those; each group in the table's order. Random markings and texts,
// wildcards among them, and rows moved by edits the snapshot still stands for.
TEST_P(MisreadSearchTest, FindsWhatThePlainSearchFindsOncePerExpandedPattern)
{
    const QStringList alphabet = {"0", "O", "o", "D", "Q", "q", "1", "I", "i", "L", "l", "7", "2", "Z", "5", "S", "s",
        "6", "G", "9", "8", "B", "b", "U", "u", "V", "N", "n", "M", "m", "W", "w", "H", "x", "A", "é", "中", "_", "%"};
    std::mt19937 random(2112);
    const auto randomText = [&](int maxLength, bool wildcards) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i)
            text
                += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - (wildcards ? 1 : 3))(random)];
        return text;
    };
    std::vector<ComponentRow> rows;
    rows.reserve(240);
    for (int i = 0; i < 240; ++i)
        rows.push_back({QStringLiteral("T%1").arg((i * 53) % 97), i % 31 == 0 ? QString() : randomText(4, false)});
    addComponents(rows);

    auto objects = catalogue::CatalogueObjects::open(dbPath());
    dataset::TableDataset& table = *objects.ADOTable1;
    // Rows moved within the snapshot by edits of its own: it still stands for the table.
    for (int step = 0; step < 12; ++step) {
        table.moveTo(step * 17);
        table.edit();
        table.fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("T%1").arg(step * 29 % 90));
        table.fieldByName(QStringLiteral("E_MARKING")).setValue(randomText(4, false));
        table.post();
    }
    table.reread();
    std::map<std::int64_t, std::size_t> place; // each row's place in the table's order
    for (std::size_t i = 0; i < table.rows().size(); ++i)
        place[table.rows()[i].rowid] = i;

    db::Connection& connection = objects.ADOConnection1->connection();
    dataset::QueryDataset plain(connection, db::componentTable());
    std::map<QString, std::vector<std::int64_t>> plainRows;
    const auto plainSearch = [&](const QString& pattern) -> const std::vector<std::int64_t>& {
        auto found = plainRows.find(pattern);
        if (found == plainRows.end()) {
            plain.close();
            plain.setSearch(Search(QStringLiteral("E_MARKING"), pattern.mid(1, pattern.size() - 2)));
            plain.open();
            std::vector<std::int64_t> rowids;
            for (const auto& [rowid, group] : grouped(plain)) {
                EXPECT_EQ(group, MatchGroup::Exact);
                rowids.push_back(rowid);
            }
            found = plainRows.emplace(pattern, std::move(rowids)).first;
        }
        return found->second;
    };
    const auto expected = [&](const QString& text, MisreadOptions options) {
        std::set<std::int64_t> seen;
        Grouped result;
        const auto addGroup = [&](const QStringList& patterns, MatchGroup group) {
            std::vector<std::int64_t> found;
            for (const QString& pattern : patterns)
                for (const std::int64_t rowid : plainSearch(pattern))
                    if (seen.insert(rowid).second)
                        found.push_back(rowid);
            std::sort(found.begin(), found.end(), [&](auto a, auto b) { return place.at(a) < place.at(b); });
            for (const std::int64_t rowid : found)
                result.emplace_back(rowid, group);
        };
        const QString exact = QLatin1Char('%') + text + QLatin1Char('%');
        EXPECT_TRUE(std::is_sorted(plainSearch(exact).begin(), plainSearch(exact).end(),
            [&](auto a, auto b) { return place.at(a) < place.at(b); }));
        addGroup({exact}, MatchGroup::Exact);
        if (options.similar)
            addGroup(likePatterns(similarReading(text), 4096), MatchGroup::Similar);
        if (options.rotated)
            if (const auto reading = rotatedReading(text, options.similar))
                addGroup(likePatterns(*reading, 4096), MatchGroup::Rotated);
        return result;
    };

    dataset::QueryDataset fromEngine(connection, db::componentTable());
    dataset::QueryDataset& fromSnapshot = *objects.ADOQuery1;
    QStringList texts
        = {"1A", "6W", "M9", "1u", "UN", "nU", "o1qD", "0DQ1", "5W", "%", "", "1_", "中1", "é", "W", "UNoo1", "nUoo1"};
    for (int round = 0; round < 60; ++round)
        texts << randomText(3, round % 4 == 0);
    int pastTheCap = 0;
    int wider = 0;
    std::map<MatchGroup, int> found;
    for (const QString& text : texts) {
        for (const MisreadOptions options : {similar, rotated, both}) {
            SCOPED_TRACE(describe(QStringLiteral("E_MARKING"), text, options));
            const MisreadExpansion expansion = expandMisread(text, options);
            for (const auto& reading : {expansion.similar, expansion.rotated}) {
                pastTheCap += reading && reading->likePatterns.isEmpty() ? 1 : 0;
                wider += reading && reading->likePatterns.isEmpty() && !reading->canonical.exact ? 1 : 0;
            }
            const Grouped wanted = expected(text, options);
            for (const auto& [rowid, group] : wanted)
                ++found[group];
            const Search search(QStringLiteral("E_MARKING"), text, options);
            ASSERT_TRUE(table.searchRows(search).has_value());
            for (dataset::QueryDataset* query : {&fromEngine, &fromSnapshot}) {
                query->close();
                query->setSearch(search);
                query->open();
                EXPECT_EQ(grouped(*query), wanted) << (query == &fromEngine ? "engine" : "snapshot");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    // Every way through was taken.
    EXPECT_GT(found[MatchGroup::Similar], 50);
    EXPECT_GT(found[MatchGroup::Rotated], 20);
    EXPECT_GT(pastTheCap, 0);
    EXPECT_GT(wider, 0);
}

// The engine's statement: the similar reading's patterns hold the exact one, a pattern two
// readings share is matched once, and past the cap a reading is one canonical form.
TEST(MisreadStatementTest, MatchesEachPatternOnceAndTheCanonicalFormPastTheCap)
{
    QTemporaryDir dir;
    auto connection = db::open(dir.filePath(QStringLiteral("k.db")), db::Connection::Mode::Create);
    const db::Dialect& sql = connection->sql();
    const auto statement = [&](const char* text, MisreadOptions options) {
        return SearchStatements(
            Search(QStringLiteral("E_MARKING"), QString::fromUtf8(text), options), sql, db::componentTable())
            .misread();
    };
    EXPECT_EQ(statement("1A", similar).parameters, (QStringList {"%1A%", "%IA%", "%LA%", "%7A%"}));
    EXPECT_EQ(statement("1A", rotated).parameters, QStringList {"%1A%"});
    // SOS upside down is SOS.
    EXPECT_EQ(statement("SOS", rotated).parameters, QStringList {"%SOS%"});
    const BoundStatement wide = statement("o1qD", both);
    EXPECT_EQ(wide.parameters, (QStringList {"%0100%", "%0010%"}));
    EXPECT_EQ(wide.sql.count(QStringLiteral(" LIKE ?")), 2);
    EXPECT_TRUE(wide.sql.startsWith(QStringLiteral("SELECT rowid, E_MARKING FROM Component WHERE ")));
    EXPECT_TRUE(wide.sql.endsWith(QStringLiteral(" ORDER BY E_TYPE COLLATE BINARY, E_MARKING COLLATE BINARY, rowid")))
        << wide.sql.toStdString();
}
