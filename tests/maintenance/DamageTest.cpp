#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Error.h"
#include "catalogue/Sqlite.h"
#include "support/CliProcess.h"
#include "support/ExchangeFiles.h"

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
    sqlite::Transaction transaction(connection);
    sqlite::Statement insert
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
        sqlite::Statement find = connection.prepare(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name = 'Component' AND pagetype = 'overflow' ORDER BY pageno LIMIT 1"));
        ASSERT_TRUE(find.step()) << "no overflow page";
        overflowPage = int(find.int64(0));
    }
    writeAll(path, withDamagedPage(readAll(path), overflowPage - 1));

    auto objects = catalogue::CatalogueObjects::open(path);
    catalogue::TableDataset& table = *objects.ADOTable1;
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
