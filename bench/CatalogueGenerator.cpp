/*
 * Builds a catalogue file from nothing but a row count and a seed. One random stream feeds each
 * generated value, so the order in which values are drawn is part of the result: an added, dropped
 * or reordered draw changes what follows it. The old file goes first, then the rows and the
 * package list are written in one or more transactions, and the statistics are gathered last, once
 * the index is complete in either layout.
 */
#include "bench/CatalogueGenerator.h"

#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <QFile>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>

namespace korvane::bench {

namespace {

// Entries are chosen by position, so adding, removing or moving one in these lists changes what a
// given seed produces.
constexpr std::array prefixes {"BC", "BCX", "BAV", "BAS", "BAT", "BAW", "MMBT", "MMBD", "BSS", "BZX84C", "SS", "SMAJ",
    "SMBJ", "2N", "AO", "SI", "LM", "AMS", "TL", "74LVC1G", "BFR", "PMBT", "PDTC", "DTC", "FDN", "FDV", "MCP", "AP",
    "ME", "XC", "RT", "ES", "US", "MBR", "BZT52C", "1N"};
constexpr std::array packages {"SOT-23", "SOT-23-5", "SOT-23-6", "SOT-89", "SOT-223", "SOT-323", "SOT-363", "SC-70",
    "SC-59", "SOD-123", "SOD-323", "SOD-523", "SMA", "SMB", "SMC", "0402", "0603", "0805", "1206", "MELF", "MiniMELF",
    "SOT-143", "SOT-523", "TO-252", "TO-263", "SO-8", "MSOP-8", "TSSOP-8", "DFN-6", "SOT-416", "SOT-883", "SOD-882",
    "SOD-123F", "SOT-457", "SOT-563", "PowerDI"};
constexpr std::array functions {"NPN general purpose transistor", "PNP general purpose transistor", "N-channel MOSFET",
    "P-channel MOSFET", "Switching diode", "Schottky barrier diode", "Zener diode", "TVS diode",
    "Low dropout regulator", "Voltage reference", "Single gate logic", "Dual switching diode", "RF transistor",
    "Digital transistor", "Rectifier"};
constexpr std::array words {"low", "leakage", "voltage", "current", "switching", "applications", "general", "purpose",
    "surface", "mount", "package", "complementary", "high", "speed", "gain", "power", "dissipation", "rated", "maximum",
    "collector", "emitter", "forward", "reverse", "recovery", "time", "capacitance", "automotive", "qualified",
    "suitable", "for", "portable", "battery", "powered", "circuits", "with", "the", "and", "amplifier", "driver",
    "interface", "protection", "clamping", "signal"};
constexpr char alnum[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

class Generator
{
public:
    explicit Generator(std::uint64_t seed)
        : m_random(seed)
    { }

    // Gives 0 to n - 1, both included. n must be at least 1, since n - 1 wraps round at zero.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    // A prefix, two to five digits, a letter A to C one time in three and a W one time in eight.
    // The longest possible here is 74LVC1G with five digits and both letters, 14 characters,
    // within the cut at 20.
    std::string type()
    {
        std::string t = prefixes[pick(prefixes.size())];
        const std::size_t digits = 2 + pick(4);
        for (std::size_t i = 0; i < digits; ++i)
            t += char('0' + pick(10));
        if (pick(3) == 0)
            t += char('A' + pick(3));
        if (pick(8) == 0)
            t += "W";
        return t.substr(0, 20);
    }

    std::string marking()
    {
        const std::size_t length = 1 + pick(4);
        std::string m;
        // The - 1 leaves out the literal's closing null, which would otherwise turn up inside
        // markings.
        for (std::size_t i = 0; i < length; ++i)
            m += alnum[pick(sizeof alnum - 1)];
        return m;
    }

    std::string description()
    {
        // The target is 200 to 399 characters, and whole words are added until it is reached. The
        // last word may overshoot: from 398 characters, a space, "complementary" and the full stop
        // give 413.
        const std::size_t target = 200 + pick(200);
        std::string d;
        while (d.size() < target) {
            if (!d.empty())
                d += ' ';
            d += words[pick(words.size())];
        }
        d += '.';
        return d;
    }

    std::mt19937_64 m_random;
};

} // namespace

void generateCatalogue(const QString& path, std::int64_t n, std::uint64_t seed, Layout layout)
{
    QFile::remove(path);
    auto database = catalogue::CatalogueDatabase::open(path);
    db::Connection& connection = database->connection();
    // Without a rollback journal a failed run can leave a half-written file; the next run starts
    // by removing it. Both settings are made before the first transaction opens, as SQLite does
    // not change them inside one.
    connection.execute("PRAGMA journal_mode = OFF");
    connection.execute("PRAGMA synchronous = OFF");
    // Building the index once at the end is much faster than keeping it up row by row.
    if (layout == Layout::Compact)
        connection.execute(QStringLiteral("DROP INDEX %1").arg(db::componentTable().indexName));
    Generator generator(seed);
    {
        // Held in an optional so that the Grown layout can commit and open the next one in place,
        // after rows 500, 1000 and so on, while the prepared insert stays in use.
        std::optional<db::Transaction> transaction(std::in_place, connection);
        db::Statement insert
            = connection.prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, "
                                                "E_DESCRIPTION, E_UPDATE) VALUES (?, ?, ?, ?, ?, ?)"));
        for (std::int64_t i = 0; i < n; ++i) {
            insert.bindText(1, QString::fromStdString(generator.type()));
            insert.bindText(2, QString::fromStdString(generator.marking()));
            insert.bindText(3, QString::fromLatin1(packages[generator.pick(packages.size())]));
            insert.bindText(4, QString::fromLatin1(functions[generator.pick(functions.size())]));
            insert.bindText(5, QString::fromStdString(generator.description()));
            insert.bindText(
                6, QStringLiteral("2007-10-%1T12:00:00").arg(1 + generator.pick(28), 2, 10, QLatin1Char('0')));
            insert.run();
            if (layout == Layout::Grown && i % 500 == 499) {
                transaction->commit();
                transaction.emplace(connection);
            }
        }
        db::Statement package = connection.prepare(QStringLiteral("INSERT INTO Package (PACKAGE) VALUES (?)"));
        for (const char* name : packages) {
            package.bindText(1, QString::fromLatin1(name));
            package.run();
        }
        // Commits the rows since the last batch together with the package names; in the Compact
        // layout this is the only commit.
        transaction->commit();
    }
    if (layout == Layout::Compact)
        connection.execute(db::createIndexSql(db::componentTable()));
    connection.execute("ANALYZE");
}

double peakResidentMiB()
{
    // Linux gives ru_maxrss in KiB, hence the division by 1024. It is a high-water mark and does
    // not fall when memory is freed.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace korvane::bench
