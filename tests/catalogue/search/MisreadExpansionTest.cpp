#include "catalogue/search/MisreadExpansion.h"

#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "catalogue/search/MisreadMatcher.h"
#include "support/CatalogueFixture.h"

#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace korvane;
using namespace korvane::search;

namespace {

using Rows = std::set<std::int64_t>;

// Keys and texts drawn from the characters the readings care about, and a few they do not.
const QStringList alphabet = {"0", "O", "o", "D", "d", "Q", "q", "1", "I", "i", "L", "l", "7", "2", "Z", "z", "5", "S",
    "s", "6", "G", "g", "9", "8", "B", "b", "U", "u", "V", "v", "N", "n", "M", "m", "W", "w", "H", "x", "P", "p", "A",
    "-", " ", "é", "中", "%", "_"};

QString randomText(std::mt19937& random, int maxLength, bool wildcards)
{
    QString text;
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    const auto last = alphabet.size() - (wildcards ? 1 : 3);
    for (int i = 0; i < length; ++i)
        text += alphabet[std::uniform_int_distribution<qsizetype>(0, last)(random)];
    return text;
}

// Checks one search against an engine: the engine runs each plain pattern and each canonical
// form (rows, cached by statement), the matcher classifies each key.
class ExpansionCheck
{
public:
    ExpansionCheck(std::map<std::int64_t, std::optional<QString>> keys,
        std::function<Rows(const QString& pattern, const std::optional<CanonicalForm>& form)> run)
        : m_keys(std::move(keys))
        , m_run(std::move(run))
    { }

    int patternsRun() const { return int(m_cache.size()); }
    // How much the searches checked found and met: rows of each group, forms wider than their reading, readings past
    // the cap.
    std::map<MatchGroup, int> found;
    int widerForms = 0;
    int pastTheCap = 0;

    void check(const QString& text, MisreadOptions options)
    {
        SCOPED_TRACE("text '" + text.toStdString() + "'" + (options.similar ? " similar" : "")
                     + (options.rotated ? " rotated" : ""));
        const MisreadMatcher matcher(text, options);
        std::map<MatchGroup, Rows> groups;
        for (const auto& [rowid, key] : m_keys) {
            if (!key)
                continue;
            const QByteArray utf8 = key->toUtf8();
            groups[matcher.classify(std::string_view(utf8.constData(), std::size_t(utf8.size())))].insert(rowid);
        }
        for (const auto& [group, rows] : groups)
            found[group] += int(rows.size());
        const MisreadExpansion expansion = expandMisread(text, options);
        const Rows exact = rows(expansion.plainPattern);
        EXPECT_EQ(groups[MatchGroup::Exact], exact);

        Rows first = exact;
        if (options.similar) {
            ASSERT_TRUE(expansion.similar);
            first = rows(*expansion.similar, similarReading(text), groups, {MatchGroup::Exact, MatchGroup::Similar});
            Rows wanted = groups[MatchGroup::Exact];
            wanted.insert(groups[MatchGroup::Similar].begin(), groups[MatchGroup::Similar].end());
            EXPECT_EQ(first, wanted) << "the exact and similar rows";
        } else {
            EXPECT_TRUE(groups[MatchGroup::Similar].empty());
            EXPECT_FALSE(expansion.similar);
        }

        EXPECT_EQ(expansion.rotated.has_value(), options.rotated && matcher.hasRotatedReading());
        Rows rotated;
        if (expansion.rotated) {
            const Reading reading = *rotatedReading(text, options.similar);
            for (const std::int64_t row : rows(*expansion.rotated, reading, groups, {MatchGroup::Rotated}))
                if (!first.contains(row))
                    rotated.insert(row);
        }
        EXPECT_EQ(groups[MatchGroup::Rotated], rotated) << "the rotated rows";
    }

private:
    const Rows& rows(const QString& pattern, const std::optional<CanonicalForm>& form = {})
    {
        const QString key = form ? form->expression(QStringLiteral("k")) + QLatin1Char(' ') + pattern : pattern;
        auto found = m_cache.find(key);
        if (found == m_cache.end())
            found = m_cache.emplace(key, m_run(pattern, form)).first;
        return found->second;
    }

    // The rows the engine finds for a reading: the union of its patterns, or past the cap its
    // canonical form (narrowed by the matcher when wider). The canonical form is checked against
    // the patterns' union every time, past the cap too, as far as the patterns can be run.
    Rows rows(const ReadingExpansion& expansion, const Reading& reading, std::map<MatchGroup, Rows>& groups,
        const std::set<MatchGroup>& wanted)
    {
        const Rows canonical = rows(expansion.canonical.pattern, expansion.canonical);
        widerForms += expansion.canonical.exact ? 0 : 1;
        pastTheCap += expansion.likePatterns.isEmpty() ? 1 : 0;
        const auto kept = [&](const Rows& found) {
            Rows result;
            for (const std::int64_t row : found)
                for (const MatchGroup group : wanted)
                    if (groups[group].contains(row))
                        result.insert(row);
            return result;
        };
        const QStringList patterns
            = expansion.likePatterns.isEmpty() ? likePatterns(reading, 1024) : expansion.likePatterns;
        Rows all;
        for (const QString& pattern : patterns) {
            const Rows& found = rows(pattern);
            all.insert(found.begin(), found.end());
        }
        if (patterns.isEmpty()) {
            Rows inGroups;
            for (const MatchGroup group : wanted)
                inGroups.insert(groups[group].begin(), groups[group].end());
            EXPECT_TRUE(std::includes(canonical.begin(), canonical.end(), inGroups.begin(), inGroups.end()));
        } else if (expansion.canonical.exact) {
            EXPECT_EQ(canonical, all) << "the canonical form " << expansion.canonical.pattern.toStdString();
        } else {
            EXPECT_TRUE(std::includes(canonical.begin(), canonical.end(), all.begin(), all.end()));
            // What the matcher keeps of the wider rows is what it keeps of the patterns' rows.
            EXPECT_EQ(kept(canonical), kept(all));
        }
        if (!expansion.likePatterns.isEmpty())
            return all;
        return expansion.canonical.exact ? canonical : kept(canonical);
    }

    std::map<std::int64_t, std::optional<QString>> m_keys;
    std::function<Rows(const QString&, const std::optional<CanonicalForm>&)> m_run;
    std::map<QString, Rows> m_cache;
};

constexpr MisreadOptions everyOption[] = {{true, false}, {false, true}, {true, true}};

} // namespace

// SQLite's own LIKE, run once per expanded pattern, finds exactly the matcher's groups: random
// keys against random texts, and the canonical form finds the same rows.
TEST(MisreadExpansionTest, PatternsFindTheMatchersGroupsInSQLite)
{
    QTemporaryDir dir;
    sqlite::Connection connection(dir.filePath(QStringLiteral("keys.db")), sqlite::Connection::Mode::Create);
    connection.execute("CREATE TABLE k (k TEXT)");
    std::mt19937 random(20240521);
    std::map<std::int64_t, std::optional<QString>> keys;
    {
        db::Statement insert = connection.prepare(QStringLiteral("INSERT INTO k (k) VALUES (?)"));
        for (int i = 0; i < 500; ++i) {
            const QString key = i % 97 == 0 ? QString() : randomText(random, 6, true);
            insert.bind(1, key.isNull() ? QVariant() : QVariant(key));
            insert.run();
            keys[connection.lastInsertRowId()] = key.isNull() ? std::nullopt : std::optional(key);
        }
    }
    ExpansionCheck check(std::move(keys), [&](const QString& pattern, const std::optional<CanonicalForm>& form) {
        const QString column = form ? form->expression(QStringLiteral("k")) : QStringLiteral("k");
        db::Statement select = connection.prepare(QStringLiteral("SELECT rowid FROM k WHERE %1 LIKE ?").arg(column));
        select.bindText(1, pattern);
        Rows rows;
        while (select.step())
            rows.insert(select.int64(0));
        return rows;
    });
    for (int round = 0; round < 1500; ++round) {
        const QString text = randomText(random, round % 10 == 0 ? 8 : 3, round % 5 == 0);
        for (const MisreadOptions options : everyOption)
            check.check(text, options);
        if (::testing::Test::HasFailure())
            break;
    }
    // The cases are not all misses, and every way through was taken.
    EXPECT_GT(check.patternsRun(), 5000);
    EXPECT_GT(check.found[MatchGroup::Exact], 10000);
    EXPECT_GT(check.found[MatchGroup::Similar], 5000);
    EXPECT_GT(check.found[MatchGroup::Rotated], 1000);
    EXPECT_GT(check.widerForms, 10);
    EXPECT_GT(check.pastTheCap, 10);
    std::printf("%d patterns; rows exact %d, similar %d, rotated %d; %d wider forms, %d readings past the cap\n",
        check.patternsRun(), check.found[MatchGroup::Exact], check.found[MatchGroup::Similar],
        check.found[MatchGroup::Rotated], check.widerForms, check.pastTheCap);
}

TEST(MisreadExpansionTest, CapsThePatternsAndKeepsTheFirstAsTyped)
{
    // Two characters of classes of four and one of two are 32 patterns; one more class of two is too many.
    const QStringList patterns = likePatterns(similarReading(QStringLiteral("o1b")));
    EXPECT_EQ(patterns.size(), 32);
    EXPECT_EQ(patterns.front(), QStringLiteral("%o1b%"));
    EXPECT_EQ(QSet<QString>(patterns.begin(), patterns.end()).size(), 32);
    EXPECT_TRUE(likePatterns(similarReading(QStringLiteral("o1b2"))).isEmpty());
    EXPECT_EQ(likePatterns(similarReading(QStringLiteral("o1b2")), 64).size(), 64);
    EXPECT_EQ(likePatterns(similarReading(QStringLiteral("o1qD")), 256).size(), 256);
    EXPECT_EQ(likePatterns(plainReading(QStringLiteral("1A_%'"))), QStringList {QStringLiteral("%1A_%'%")});

    const MisreadExpansion expansion = expandMisread(QStringLiteral("o1qD"), {true, true});
    EXPECT_EQ(expansion.plainPattern, QStringLiteral("%o1qD%"));
    ASSERT_TRUE(expansion.similar);
    EXPECT_TRUE(expansion.similar->likePatterns.isEmpty());
    EXPECT_TRUE(expansion.similar->canonical.exact);
    EXPECT_EQ(expansion.similar->canonical.pattern, QStringLiteral("%0100%"));
    // Turned, each look-alike of o, q and D is 0, O, p or b, and of 1 is 1 or I: 128 patterns.
    ASSERT_TRUE(expansion.rotated);
    EXPECT_TRUE(expansion.rotated->likePatterns.isEmpty());
    EXPECT_EQ(likePatterns(*rotatedReading(QStringLiteral("o1qD"), true), 1000).size(), 128);
    EXPECT_TRUE(expansion.rotated->canonical.exact);
    EXPECT_EQ(expansion.rotated->canonical.pattern, QStringLiteral("%0010%"));

    // The similar reading's form names only the classes the text holds.
    const CanonicalForm s5 = canonicalForm(similarReading(QStringLiteral("S5x")));
    EXPECT_EQ(
        s5.expression(QStringLiteral("E_MARKING")), QStringLiteral("replace(replace(E_MARKING, 'S', '5'), 's', '5')"));
    EXPECT_EQ(s5.pattern, QStringLiteral("%55x%"));
    // N turned stands for N or u, U turned for n alone: one form cannot tell them apart.
    EXPECT_FALSE(canonicalForm(*rotatedReading(QStringLiteral("UN"), false)).exact);
    EXPECT_TRUE(canonicalForm(*rotatedReading(QStringLiteral("NN"), false)).exact);
}

namespace {

using korvane::testing::CatalogueTest;
using korvane::testing::ComponentRow;

// A catalogue on each engine whose markings are misreadings of one another, searched through the
// engine's own search statement once per pattern and once per canonical form.
class MisreadEngineTest : public korvane::testing::OnEachEngine<CatalogueTest>
{ };

} // namespace

KORVANE_ON_EACH_ENGINE(MisreadEngineTest);

TEST_P(MisreadEngineTest, PatternsAndCanonicalFormsFindTheMatchersGroups)
{
    std::mt19937 random(7);
    std::vector<ComponentRow> rows;
    for (const char* marking : {"1A", "1a", "IA", "lA", "7A", "6W", "GW", "M9", "m9", "n1", "N1", "U1", "1N", "1u",
             "MS", "SW", "0DQ1", "OD01", "oQql", "é1A", "中IA", "1_A", "1%A", "NU", "nn", "un", "uu"})
        rows.push_back({QStringLiteral("T%1").arg(rows.size()), QString::fromUtf8(marking)});
    rows.push_back({QStringLiteral("T-null")});
    for (int i = 0; i < 150; ++i)
        rows.push_back({QStringLiteral("R%1").arg(i), randomText(random, 6, true)});
    addComponents(rows);

    auto database = catalogue::CatalogueDatabase::open(dbPath());
    db::Connection& connection = database->connection();
    std::map<std::int64_t, std::optional<QString>> keys;
    {
        db::Statement all
            = connection.prepare(QStringLiteral("SELECT %1, E_MARKING FROM Component").arg(connection.sql().rowid()));
        while (all.step())
            keys[all.int64(0)] = all.value(1).isNull() ? std::nullopt : std::optional(all.text(1));
    }
    ASSERT_EQ(keys.size(), rows.size());
    const db::Dialect& sql = connection.sql();
    ExpansionCheck check(std::move(keys), [&](const QString& pattern, const std::optional<CanonicalForm>& form) {
        const QString column = form ? form->expression(QStringLiteral("E_MARKING")) : QStringLiteral("E_MARKING");
        db::Statement search(
            connection, QStringLiteral("SELECT %1 FROM Component WHERE %2").arg(sql.rowid(), sql.like(column)));
        search.bindText(1, pattern);
        Rows found;
        while (search.step())
            found.insert(search.int64(0));
        return found;
    });
    for (const char* text : {"1A", "ia", "6W", "M9", "1u", "1U", "N1", "5W", "0DQ1", "oq", "1_", "1%", "%", "", "NU",
             "UN", "nU", "é1", "中1"})
        for (const MisreadOptions options : everyOption)
            check.check(QString::fromUtf8(text), options);
    for (int round = 0; round < 150 && !::testing::Test::HasFailure(); ++round) {
        const QString text = randomText(random, 3, round % 4 == 0);
        for (const MisreadOptions options : everyOption)
            check.check(text, options);
    }
    EXPECT_GT(check.found[MatchGroup::Similar], 100);
    EXPECT_GT(check.found[MatchGroup::Rotated], 20);
    EXPECT_GT(check.widerForms, 0);
    EXPECT_GT(check.pastTheCap, 0);
}
