/*
 * Registers a family of benchmarks at run time, one for each pairing of a search text with a way
 * of answering it, and then runs them. The in-memory ones pass a predicate to a scan over the key
 * index, on one thread or several; the SQLite ones pass a list of terms that becomes a single
 * WHERE clause. Both sides draw their markings from the same seeded function, so their counts can
 * be compared. The two data sets are built on first use and then shared by the later benchmarks.
 */
#include "catalogue/dataset/KeyIndex.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/MisreadExpansion.h"
#include "catalogue/search/MisreadMatcher.h"
#include "core/WorkerPool.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A misread search over a million markings, one core: the plain search's matcher beside the
// misread matcher, and SQLite running the plain pattern, the union of the expanded patterns and
// the canonical form over the same markings. Each iteration is the whole million.

namespace {

using namespace korvane::dataset;
using namespace korvane::search;

constexpr int keyCount = 1'000'000;

// Markings as the catalogue generator makes them: 1 to 4 of the characters marked on parts.
std::vector<std::string> makeMarkings()
{
    constexpr char alnum[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // The fixed seed makes every call return the same list. Taking remainders of the raw output,
    // not a standard distribution, also keeps the list the same from one standard library to
    // another.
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
    // Built once, on the first call. The scans call keys() ahead of their timed loop, so the
    // building is not measured.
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
    // Declared before the connection so that it is destroyed after it: the database is closed
    // before its folder is removed.
    static QTemporaryDir dir;
    static const std::unique_ptr<korvane::sqlite::Connection> connection = [] {
        auto made = std::make_unique<korvane::sqlite::Connection>(
            dir.filePath(QStringLiteral("markings.db")), korvane::sqlite::Connection::Mode::Create);
        made->execute("PRAGMA journal_mode = OFF");
        made->execute("CREATE TABLE k (E_MARKING TEXT)");
        // One transaction for the million inserts; without it SQLite would commit each row by
        // itself.
        korvane::db::Transaction transaction(*made);
        korvane::db::Statement insert = made->prepare(QStringLiteral("INSERT INTO k VALUES (?)"));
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
        // Keeps the compiler from dropping the scan because its count is otherwise little used.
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
    // Made outside the timed loop, so only the matching is measured and not the preparation of the
    // pattern.
    const LikeMatcher matcher(QLatin1Char('%') + text + QLatin1Char('%'));
    scan(state, [&](std::string_view key) { return matcher.matches(key); });
}

void misreadMatcher(benchmark::State& state, const QString& text, MisreadOptions options)
{
    const MisreadMatcher matcher(text, options);
    scan(state, [&](std::string_view key) { return matcher.classify(key) != MatchGroup::None; });
}

// Split across threads as the window's snapshot search splits a million rows.
template <class Matches> void scanThreaded(benchmark::State& state, Matches&& matches)
{
    const Keys& all = keys();
    const std::size_t count = all.records.size();
    // One thread for each 100,000 rows, limited by the hardware: a million rows ask for 10, so 8
    // hardware threads give 8 and 16 give 10. hardware_concurrency() may return 0, and the inner
    // max keeps the upper bound from falling below the lower one.
    const std::size_t threads
        = std::clamp<std::size_t>(count / 100000, 1, std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        std::vector<std::size_t> found(threads);
        const auto slice = [&](std::size_t t) {
            std::size_t mine = 0;
            // Each slice ends where the next begins, so no row is missed or counted twice even
            // when the division leaves a remainder: three threads take 0 to 333333, 333333 to
            // 666666 and 666666 to 1000000, the end excluded.
            for (std::size_t i = count * t / threads; i < count * (t + 1) / threads; ++i)
                mine += matches(all.index.part(all.records[i], 1)) ? 1 : 0;
            // Each slice writes only its own element, once, so the threads need no lock and do not
            // contend for it while counting.
            found[t] = mine;
        };
        {
            std::vector<korvane::WorkerPool::Job<void>> others;
            // The calling thread takes slice 0 itself, so one job fewer is handed out. t is
            // captured by value because the loop goes on changing it while jobs run.
            for (std::size_t t = 1; t < threads; ++t)
                others.push_back(korvane::WorkerPool::shared().run([&, t] { slice(t); }));
            slice(0);
            for (auto& job : others)
                job.result();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["threads"] = double(threads);
}

void plainMatcherThreaded(benchmark::State& state, const QString& text)
{
    const LikeMatcher matcher(QLatin1Char('%') + text + QLatin1Char('%'));
    scanThreaded(state, [&](std::string_view key) { return matcher.matches(key); });
}

void misreadMatcherThreaded(benchmark::State& state, const QString& text, MisreadOptions options)
{
    const MisreadMatcher matcher(text, options);
    scanThreaded(state, [&](std::string_view key) { return matcher.classify(key) != MatchGroup::None; });
}

// One term of an engine's WHERE: an expression over the column LIKE a bound pattern.
using Term = std::pair<QString, QString>;

// The engine runs "term1 OR term2 ..." over every row, as one statement.
void sqliteRun(benchmark::State& state, const std::vector<Term>& terms)
{
    korvane::sqlite::Connection& connection = engine();
    QStringList where;
    // Numbers the parameters from 1 to match the binding below: two terms on the column give
    // "E_MARKING LIKE ?1 OR E_MARKING LIKE ?2". A row that meets several terms is still returned
    // once. The list must not be empty, or the WHERE would have no condition.
    for (std::size_t i = 0; i < terms.size(); ++i)
        where << QStringLiteral("%1 LIKE ?%2").arg(terms[i].first).arg(i + 1);
    korvane::db::Statement select
        = connection.prepare(QStringLiteral("SELECT rowid FROM k WHERE ") + where.join(QStringLiteral(" OR ")));
    // Binding, stepping through the rows and resetting are timed; preparing the statement is not.
    // The reset lets the next iteration run the same statement from its start.
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark library's loop
        for (std::size_t i = 0; i < terms.size(); ++i)
            select.bindText(int(i + 1), terms[i].second);
        std::size_t found = 0;
        while (select.step())
            ++found;
        select.reset();
        state.counters["found"] = double(found);
    }
    state.counters["terms"] = double(terms.size());
}

void registerSqlite(const std::string& name, const std::vector<Term>& terms)
{
    // The library keeps its own copy of the terms, so the caller's lists may go out of scope
    // before the benchmarks run.
    benchmark::RegisterBenchmark(name.c_str(), sqliteRun, terms)->Unit(benchmark::kMillisecond);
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
    const QString column = QStringLiteral("E_MARKING");
    benchmark::RegisterBenchmark("keys alone", keysAlone)->Unit(benchmark::kMillisecond);
    for (const char* text : {"1A", "B0S"}) {
        benchmark::RegisterBenchmark(
            (std::string("matcher/plain/") + text).c_str(), plainMatcher, QString::fromLatin1(text))
            ->Unit(benchmark::kMillisecond);
        // Judged by wall-clock time, since the library's default processor time covers the main
        // thread alone and would leave out the work of the others.
        benchmark::RegisterBenchmark((std::string("matcher/plain/") + text + "/threads").c_str(), plainMatcherThreaded,
            QString::fromLatin1(text))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // Only %1 is replaced, and the outer percent signs stay as wildcards: 1A gives "%1A%".
        registerSqlite(
            std::string("sqlite/plain/") + text, {{column, QStringLiteral("%%1%").arg(QLatin1String(text))}});
    }
    for (const Search& search : searches) {
        const std::string name = std::string(search.name) + "/" + search.text;
        const QString text = QString::fromLatin1(search.text);
        benchmark::RegisterBenchmark(("matcher/" + name).c_str(), misreadMatcher, text, search.options)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("matcher/" + name + "/threads").c_str(), misreadMatcherThreaded, text, search.options)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

        // Every expanded pattern, whatever the cap; every reading as its canonical form; and what
        // the expansion gives an engine: patterns up to the cap, the canonical form past it.
        std::vector<Reading> readings;
        if (search.options.similar)
            readings.push_back(similarReading(text));
        // A text may have no rotated reading, in which case the lists below simply go without one.
        if (search.options.rotated)
            if (auto rotated = rotatedReading(text, search.options.similar))
                readings.push_back(std::move(*rotated));
        const MisreadExpansion expansion = expandMisread(text, search.options);
        const Term plain {column, expansion.plainPattern};
        // All three lists start with the plain pattern, so none is ever empty. The local named
        // engine hides the function engine() for the rest of this loop body.
        std::vector<Term> patterns {plain};
        std::vector<Term> canonical {plain};
        std::vector<Term> engine {plain};
        for (const Reading& reading : readings) {
            // Readings can share patterns with each other or with the plain one; a repeated term
            // would cost SQLite another comparison without finding more rows.
            for (const QString& pattern : likePatterns(reading, 4096))
                if (std::find(patterns.begin(), patterns.end(), Term {column, pattern}) == patterns.end())
                    patterns.emplace_back(column, pattern);
            const CanonicalForm form = canonicalForm(reading);
            canonical.emplace_back(form.expression(column), form.pattern);
        }
        for (const auto& reading : {expansion.similar, expansion.rotated}) {
            if (!reading)
                continue;
            for (const QString& pattern : reading->likePatterns)
                if (pattern != expansion.plainPattern)
                    engine.emplace_back(column, pattern);
            // An empty pattern list marks a reading that is past the cap, so its canonical form
            // stands in as a single term.
            if (reading->likePatterns.isEmpty())
                engine.emplace_back(reading->canonical.expression(column), reading->canonical.pattern);
        }
        registerSqlite("sqlite/patterns/" + name, patterns);
        registerSqlite("sqlite/canonical/" + name, canonical);
        registerSqlite("sqlite/expansion/" + name, engine);
    }
}

} // namespace

// Initialize comes first to take the library's own options out of the arguments. Registering
// builds no data, so a run filtered to the matchers never creates the database.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
