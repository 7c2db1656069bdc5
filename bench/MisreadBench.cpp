#include "catalogue/KeyIndex.h"
#include "catalogue/LikeMatcher.h"
#include "catalogue/MisreadExpansion.h"
#include "catalogue/MisreadMatcher.h"
#include "catalogue/Sqlite.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

// A misread search over a million markings, one core: the plain search's matcher beside the
// misread matcher, and SQLite running the plain pattern, the union of the expanded patterns and
// the canonical form over the same markings. Each iteration is the whole million.

namespace {

using namespace korvane::catalogue;

constexpr int keyCount = 1'000'000;

// Markings as the catalogue generator makes them: 1 to 4 of the characters marked on parts.
std::vector<std::string> makeMarkings()
{
    constexpr char alnum[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::mt19937_64 random(1);
    std::vector<std::string> markings;
    markings.reserve(keyCount);
    for (int i = 0; i < keyCount; ++i) {
        std::string marking;
        const auto length = 1 + random() % 4;
        for (std::size_t c = 0; c < length; ++c)
            marking += alnum[random() % (sizeof alnum - 1)];
        markings.push_back(std::move(marking));
    }
    return markings;
}

// The markings as the window holds them: the key index of type and marking, a record a row.
struct Keys
{
    KeyIndex index {2};
    std::vector<KeyIndex::Record> records;
};

const Keys& keys()
{
    static const Keys made = [] {
        Keys result;
        for (const std::string& marking : makeMarkings())
            result.records.push_back(result.index.add(std::vector<std::string_view> {"BC847B", marking}));
        return result;
    }();
    return made;
}

korvane::sqlite::Connection& engine()
{
    static QTemporaryDir dir;
    static const std::unique_ptr<korvane::sqlite::Connection> connection = [] {
        auto made = std::make_unique<korvane::sqlite::Connection>(
            dir.filePath(QStringLiteral("markings.db")), korvane::sqlite::Connection::Mode::Create);
        made->execute("PRAGMA journal_mode = OFF");
        made->execute("CREATE TABLE k (E_MARKING TEXT)");
        korvane::sqlite::Transaction transaction(*made);
        korvane::sqlite::Statement insert = made->prepare(QStringLiteral("INSERT INTO k VALUES (?)"));
        for (const std::string& marking : makeMarkings()) {
            insert.bindText(1, QString::fromStdString(marking));
            insert.run();
        }
        transaction.commit();
        return made;
    }();
    return *connection;
}

template <class Matches> void scan(benchmark::State& state, Matches&& matches)
{
    const Keys& all = keys();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const KeyIndex::Record record : all.records)
            found += matches(all.index.part(record, 1)) ? 1 : 0;
        benchmark::DoNotOptimize(found);
        state.counters["found"] = double(found);
    }
}

// Reading the keys alone, for what the matchers add to it.
void keysAlone(benchmark::State& state)
{
    scan(state, [](std::string_view key) { return key.size() == 2; });
}

void plainMatcher(benchmark::State& state, const QString& text)
{
    const LikeMatcher matcher(QLatin1Char('%') + text + QLatin1Char('%'));
    scan(state, [&](std::string_view key) { return matcher.matches(key); });
}

void misreadMatcher(benchmark::State& state, const QString& text, MisreadOptions options)
{
    const MisreadMatcher matcher(text, options);
    scan(state, [&](std::string_view key) { return matcher.classify(key) != MatchGroup::None; });
}

// The engine runs "column LIKE p1 OR column LIKE p2 ..." (or one canonical LIKE) over every row.
void sqliteRun(benchmark::State& state, const QString& column, const QStringList& patterns)
{
    korvane::sqlite::Connection& connection = engine();
    QStringList terms;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        terms << QStringLiteral("%1 LIKE ?%2").arg(column).arg(i + 1);
    korvane::sqlite::Statement select
        = connection.prepare(QStringLiteral("SELECT rowid FROM k WHERE ") + terms.join(QStringLiteral(" OR ")));
    for (auto _ : state) {
        for (qsizetype i = 0; i < patterns.size(); ++i)
            select.bindText(int(i + 1), patterns[i]);
        std::size_t found = 0;
        while (select.step())
            ++found;
        select.reset();
        state.counters["found"] = double(found);
    }
    state.counters["patterns"] = double(patterns.size());
}

void registerAll()
{
    struct Search
    {
        const char* text;
        MisreadOptions options;
        const char* name;
    };
    const Search searches[] = {
        {"1A", {true, false}, "similar"},
        {"0D", {true, false}, "similar"},
        {"0DQ", {true, false}, "similar"},
        {"6W", {false, true}, "rotated"},
        {"1A", {true, true}, "both"},
        {"B0S", {true, true}, "both"},
        {"0D8", {true, true}, "both"},
    };
    benchmark::RegisterBenchmark("keys alone", keysAlone)->Unit(benchmark::kMillisecond);
    for (const char* text : {"1A", "B0S"}) {
        benchmark::RegisterBenchmark(
            (std::string("matcher/plain/") + text).c_str(), plainMatcher, QString::fromLatin1(text))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("sqlite/plain/") + text).c_str(), sqliteRun,
            QStringLiteral("E_MARKING"), QStringList {QStringLiteral("%%1%").arg(QLatin1String(text))})
            ->Unit(benchmark::kMillisecond);
    }
    for (const Search& search : searches) {
        const std::string name = std::string(search.name) + "/" + search.text;
        const QString text = QString::fromLatin1(search.text);
        benchmark::RegisterBenchmark(("matcher/" + name).c_str(), misreadMatcher, text, search.options)
            ->Unit(benchmark::kMillisecond);
        const MisreadExpansion expansion = expandMisread(text, search.options);
        QStringList patterns {expansion.plainPattern};
        std::vector<CanonicalForm> forms;
        for (const auto& reading : {expansion.similar, expansion.rotated}) {
            if (!reading)
                continue;
            patterns += reading->likePatterns.isEmpty() ? QStringList {} : reading->likePatterns;
            forms.push_back(reading->canonical);
        }
        patterns.removeDuplicates();
        benchmark::RegisterBenchmark(
            ("sqlite/patterns/" + name).c_str(), sqliteRun, QStringLiteral("E_MARKING"), patterns)
            ->Unit(benchmark::kMillisecond);
        for (std::size_t i = 0; i < forms.size(); ++i)
            benchmark::RegisterBenchmark(("sqlite/canonical" + std::to_string(i) + "/" + name).c_str(), sqliteRun,
                forms[i].expression(QStringLiteral("E_MARKING")), QStringList {forms[i].pattern})
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
