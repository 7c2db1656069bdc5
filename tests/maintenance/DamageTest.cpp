#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "core/Error.h"
#include "maintenance/Export.h"
#include "support/CliProcess.h"
#include "support/ExchangeFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::onCatalogue;
using korvane::testing::runCli;

namespace {

constexpr int pageSize = 4096;

// A small catalogue with rows of every size: short ones, and long descriptions that spill
// onto overflow pages.
void makeCatalogue(const QString& path, int rows)
{
    auto database = catalogue::CatalogueDatabase::open(path);
    db::Connection& connection = database->connection();
    connection.execute(QStringLiteral("PRAGMA page_size = %1; VACUUM").arg(pageSize));
    db::Transaction transaction(connection);
    db::Statement insert
        = connection.prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, "
                                            "E_DESCRIPTION) VALUES (?, ?, 'SOT-23', ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        insert.bind(1, QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0')));
        insert.bind(2, QStringLiteral("M%1").arg(i % 97));
        insert.bind(3, QStringLiteral("function %1").arg(i));
        insert.bind(4, QStringLiteral("description %1 ").repeated(i % 50 == 0 ? 600 : 3).arg(i));
        insert.run();
    }
    connection.execute("INSERT INTO Package (PACKAGE, IMAGE) VALUES ('SOT-23', x'424d')");
    transaction.commit();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One page overwritten with garbage, as a bad sector or a stray write leaves it.
QByteArray withDamagedPage(QByteArray file, int page)
{
    for (int i = 0; i < pageSize; ++i)
        file[qsizetype(page) * pageSize + i] = char((i * 37 + page * 11) & 0xFF);
    return file;
}

// Part of a page overwritten, its header left whole: the engine reads past such damage without a
// word, and rows stored there are simply not found.
QByteArray withDamageInsidePage(QByteArray file, int page, int from = 1500, int length = 1200)
{
    for (int i = from; i < from + length; ++i)
        file[qsizetype(page) * pageSize + i] = char((i * 37 + page * 11) & 0xFF);
    return file;
}

// The pages (0-based) of a table or an index of the given kind ('leaf', 'internal', 'overflow'),
// as the engine lays them out.
std::vector<int> pagesOf(const QString& path, const QString& name, const QString& kind = QStringLiteral("leaf"))
{
    std::vector<int> pages;
    sqlite::Connection connection(path, sqlite::Connection::Mode::ReadOnly);
    db::Statement find = connection.prepare(
        QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno"));
    find.bindText(1, name);
    find.bindText(2, kind);
    while (find.step())
        pages.push_back(int(find.int64(0)) - 1);
    return pages;
}

void writeExchangeFile(const QString& path)
{
    korvane::testing::writeComponentFile(path, 20, [](int i) -> std::vector<exchange::Value> {
        return {QStringLiteral("NEW%1").arg(i), QStringLiteral("N"), QStringLiteral("SOT-23"), std::nullopt,
            std::nullopt, std::nullopt};
    });
}

} // namespace

// Every single-page corruption of a small catalogue: the writing commands end cleanly, and
// where the engine meets the damage they stop and say the file is damaged.
TEST(DamagedCatalogueTest, WritingCommandsStopCleanlyOnEveryDamagedPage)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.mdb"));
    const QString damaged = dir.filePath(QStringLiteral("ktz.mdb"));
    const QString exchangeFile = dir.filePath(QStringLiteral("new.ktz"));
    makeCatalogue(sound, 300);
    writeExchangeFile(exchangeFile);
    const QByteArray original = readAll(sound);
    const int pages = int(original.size() / pageSize);
    ASSERT_GT(pages, 20);

    int reportedDamage = 0;
    for (int page = 1; page < pages; ++page) {
        for (const QStringList& command :
            {QStringList {QStringLiteral("clear")}, QStringList {QStringLiteral("import"), exchangeFile}}) {
            writeAll(damaged, withDamagedPage(original, page));
            const auto outcome = runCli(onCatalogue(damaged, command));
            const std::string what
                = QStringLiteral("page %1, %2: %3").arg(page).arg(command.front(), outcome.err).toStdString();
            ASSERT_FALSE(outcome.crashed) << what;
            ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << what;
            if (outcome.status == 1) {
                EXPECT_TRUE(outcome.err.contains(damaged)) << what;
            }
            if (outcome.err.contains(QStringLiteral("已损坏")))
                ++reportedDamage;
        }
    }
    EXPECT_GT(reportedDamage, pages / 2);
}

TEST(DamagedCatalogueTest, CheckReportsDamageAndSoundness)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ktz.mdb"));
    makeCatalogue(path, 300);
    const auto sound = runCli(onCatalogue(path, {QStringLiteral("check")}));
    EXPECT_EQ(sound.status, 0) << sound.err.toStdString();
    EXPECT_EQ(sound.out.trimmed(), QStringLiteral("ok"));

    const QByteArray original = readAll(path);
    writeAll(path, withDamagedPage(original, int(original.size() / pageSize) / 2));
    const auto damaged = runCli(onCatalogue(path, {QStringLiteral("check")}));
    EXPECT_FALSE(damaged.crashed);
    EXPECT_EQ(damaged.status, 1);
    EXPECT_FALSE(damaged.out.trimmed().isEmpty());
    EXPECT_NE(damaged.out.trimmed(), QStringLiteral("ok"));
}

// A long description whose overflow page is damaged: that row reads as blank, its neighbours
// as they are.
TEST(DamagedCatalogueTest, OneUnreadableRowBlanksOnlyItself)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ktz.mdb"));
    makeCatalogue(path, 120);
    int overflowPage = 0;
    {
        sqlite::Connection connection(path, sqlite::Connection::Mode::OpenExisting);
        db::Statement find = connection.prepare(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name = 'Component' AND pagetype = 'overflow' ORDER BY pageno LIMIT 1"));
        ASSERT_TRUE(find.step()) << "no overflow page";
        overflowPage = int(find.int64(0));
    }
    writeAll(path, withDamagedPage(readAll(path), overflowPage - 1));

    auto objects = catalogue::CatalogueObjects::open(path);
    dataset::TableDataset& table = *objects.ADOTable1;
    const int description = table.fieldByName(QStringLiteral("E_DESCRIPTION")).index();
    const int type = table.fieldByName(QStringLiteral("E_TYPE")).index();
    int blank = 0;
    for (int row = 0; row < table.displayRowCount(); ++row) {
        QVariant value;
        ASSERT_NO_THROW(value = table.displayValue(row, type)) << row;
        if (value.isNull()) {
            ++blank;
            continue;
        }
        EXPECT_EQ(value.toString(), QStringLiteral("T%1").arg(row, 5, 10, QLatin1Char('0')));
        EXPECT_FALSE(table.displayValue(row, description).isNull()) << row;
    }
    EXPECT_EQ(blank, 1);
}

// The starter catalogue (the sample components and the footprints), a page of its Component table
// damaged inside: every command that reads the rows says the catalogue is damaged, naming it, and
// an export leaves the old file as it was, whether one connection reads the rows or several.
TEST(DamagedCatalogueTest, CommandsThatReadRowsSayTheCatalogueIsDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ktz.mdb"));
    ASSERT_EQ(
        runCli(onCatalogue(path, {QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")}))
            .status,
        0);
    const QStringList footprints = QDir(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp"))
                                       .entryList({QStringLiteral("*.bmp")}, QDir::Files);
    ASSERT_FALSE(footprints.isEmpty());
    for (const QString& footprint : footprints)
        ASSERT_EQ(runCli(onCatalogue(path,
                             {QStringLiteral("package"), QFileInfo(footprint).baseName(), QStringLiteral("--image"),
                                 QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/") + footprint}))
                      .status,
            0);
    const std::vector<int> leaves = pagesOf(path, QStringLiteral("Component"));
    ASSERT_GE(leaves.size(), 3u);
    writeAll(path, withDamageInsidePage(readAll(path), leaves[leaves.size() / 2]));

    EXPECT_EQ(runCli(onCatalogue(path, {QStringLiteral("check")})).status, 1);
    const QString old = dir.filePath(QStringLiteral("out.ktz"));
    writeAll(old, "the old export");
    const QStringList commands[] = {
        {QStringLiteral("export"), old},
        {QStringLiteral("search"), QStringLiteral("--code"), QString()},
        {QStringLiteral("search"), QStringLiteral("--type"), QString()},
    };
    for (const QStringList& command : commands) {
        const auto outcome = runCli(onCatalogue(path, command));
        EXPECT_EQ(outcome.status, 1) << command.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("已损坏")) && outcome.err.contains(path))
            << outcome.err.toStdString();
    }
    for (const int readers : {1, 4}) {
        auto objects = catalogue::CatalogueObjects::open(path, catalogue::Purpose::Read);
        try {
            maintenance::exportTable(*objects.ADOTable1, old, readers);
            ADD_FAILURE() << "an export of " << readers << " readers went through";
        } catch (const db::Failure& failure) {
            EXPECT_TRUE(db::isDamage(failure)) << failure.message().toStdString();
        }
    }
    EXPECT_EQ(readAll(old), QByteArray("the old export"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList {"ktz.mdb", "out.ktz"}));
}

// Damage inside each page of the table and of its index in turn: an export that succeeds wrote
// every row as the sound catalogue has them, and so did a search through the table's rows; else
// the command said that the catalogue is damaged. (A long description's own pages are left out:
// what damage leaves there may read as text.)
TEST(DamagedCatalogueTest, ReadingCommandsGiveEveryRowOrSayTheCatalogueIsDamaged)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.mdb"));
    const QString damaged = dir.filePath(QStringLiteral("ktz.mdb"));
    makeCatalogue(sound, 300);
    const QString expected = dir.filePath(QStringLiteral("expected.ktz"));
    ASSERT_EQ(runCli(onCatalogue(sound, {QStringLiteral("export"), expected})).status, 0);
    const QStringList search {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("M1")};
    const auto found = runCli(onCatalogue(sound, search));
    ASSERT_EQ(found.status, 0);
    ASSERT_GT(found.out.count(QLatin1Char('\n')), 20);
    const QByteArray original = readAll(sound);
    const std::vector<int> tablePages = pagesOf(sound, QStringLiteral("Component"));
    std::vector<int> pages = tablePages;
    for (const auto& [name, kind] : {std::pair {"Component", "internal"}, std::pair {"ComponentTypeMarking", "leaf"},
             std::pair {"ComponentTypeMarking", "internal"}}) {
        const std::vector<int> more = pagesOf(sound, QString::fromLatin1(name), QString::fromLatin1(kind));
        pages.insert(pages.end(), more.begin(), more.end());
    }
    ASSERT_GT(pages.size(), tablePages.size());

    int refused = 0;
    for (const int page : pages) {
        writeAll(damaged, withDamageInsidePage(original, page));
        const QString exported = dir.filePath(QStringLiteral("out.ktz"));
        QFile::remove(exported);
        const auto outcome = runCli(onCatalogue(damaged, {QStringLiteral("export"), exported}));
        ASSERT_FALSE(outcome.crashed) << page;
        if (outcome.status == 0) {
            EXPECT_TRUE(readAll(exported) == readAll(expected)) << "export with page " << page << " damaged";
        } else {
            // Damaged, or a value that damage made into bytes that are no text.
            EXPECT_EQ(outcome.status, 1) << page;
            EXPECT_TRUE(outcome.err.contains(damaged) || outcome.err.contains(QStringLiteral("不是有效的 UTF-8 文本")))
                << page << ": " << outcome.err.toStdString();
            EXPECT_FALSE(QFile::exists(exported)) << page;
            ++refused;
        }
        // A search reads its order from the index; the rows it lists come from the table's pages.
        if (std::find(tablePages.begin(), tablePages.end(), page) == tablePages.end())
            continue;
        const auto searched = runCli(onCatalogue(damaged, search));
        ASSERT_FALSE(searched.crashed) << page;
        if (searched.status == 0) {
            EXPECT_EQ(searched.out, found.out) << "search with page " << page << " damaged";
        } else {
            EXPECT_EQ(searched.status, 1) << page;
            EXPECT_TRUE(searched.err.contains(damaged)) << page << ": " << searched.err.toStdString();
        }
    }
    EXPECT_GT(refused, int(tablePages.size()) / 2);
}
