/*
 * Fills two fresh catalogues on the same engine from the same two generated exchange files, one by
 * running korvane-cli as a process, the other by calling importFile on ADOTable1 directly. The
 * second file overlaps the first, so its import meets rows already stored as well as new ones.
 * Both catalogues are then exported by the same command, which leaves their contents as what the
 * comparison measures.
 */
#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "maintenance/Import.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/ExchangeFiles.h"
#include "support/RecordingProgress.h"

#include <QFile>
#include <gtest/gtest.h>

using korvane::exchange::Value;
using korvane::testing::Engine;

namespace {

class CliImportTest : public ::testing::TestWithParam<Engine>
{ };

} // namespace

// korvane-cli import, which never reads the table's order, against the window's import into the
// table it shows: the same result line, and the catalogues export the same file byte for byte.
TEST_P(CliImportTest, GivesTheCatalogueTheWindowsImportGives)
{
    korvane::testing::FreshCatalogue cli;
    korvane::testing::FreshCatalogue window;
    KORVANE_MAKE_CATALOGUE(cli, GetParam());
    KORVANE_MAKE_CATALOGUE(window, GetParam());
    const QString first = cli.filePath(QStringLiteral("first.ktz"));
    const QString second = cli.filePath(QStringLiteral("second.ktz"));
    // Every third type again with another package, every fifth with a new marking, a few keys empty.
    const auto row = [](int i, const char* package) -> std::vector<Value> {
        // Rows 3, 4 and 5 share type T1: 3 and 4 also share marking M0, while 5 gets M5. Row 7 has
        // an empty type, and odd rows have a null description.
        return {i % 7 == 0 ? Value(QString()) : Value(QStringLiteral("T%1").arg(i / 3)),
            QStringLiteral("M%1").arg(i % 5 == 0 ? i : 0), QString::fromLatin1(package), QStringLiteral("function"),
            i % 2 ? Value() : Value(QStringLiteral("description %1").arg(i)), QStringLiteral("2007-10-17T12:00:00")};
    };
    korvane::testing::writeComponentFile(first, 300, [&](int i) { return row(i, "SOT-23"); });
    // Rows 0 to 299 differ from the first file only in package; rows 300 to 599 bring types T100
    // to T199, again with some empty.
    korvane::testing::writeComponentFile(second, 600, [&](int i) { return row(i, "SOD-80"); });

    korvane::testing::RecordingProgress progress;
    int added = 0;
    {
        auto objects = korvane::catalogue::CatalogueObjects::open(window.location());
        korvane::maintenance::importFile(*objects.ADOTable1, first, progress);
        // Only this count is kept, because only the second run's output line is compared with it.
        added = korvane::maintenance::importFile(*objects.ADOTable1, second, progress);
    }
    ASSERT_GT(added, 0);
    // The order must match the window's imports, since the second file is judged against what the
    // first left.
    for (const QString& file : {first, second}) {
        const auto run
            = korvane::testing::runCli(korvane::testing::onCatalogue(cli.location(), {QStringLiteral("import"), file}));
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        if (file == second) {
            EXPECT_EQ(run.out, QStringLiteral("导入新数据%1条\n").arg(added));
        }
    }
    const QString fromCli = cli.filePath(QStringLiteral("cli.ktz"));
    const QString fromWindow = cli.filePath(QStringLiteral("window.ktz"));
    ASSERT_EQ(
        korvane::testing::runCli(korvane::testing::onCatalogue(cli.location(), {QStringLiteral("export"), fromCli}))
            .status,
        0);
    ASSERT_EQ(korvane::testing::runCli(
                  korvane::testing::onCatalogue(window.location(), {QStringLiteral("export"), fromWindow}))
                  .status,
        0);
    const auto contentOf = [](const QString& file) {
        QFile in(file);
        // A file that cannot be opened reads as empty, so without the emptiness check below two
        // unreadable exports would compare equal.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray exported = contentOf(fromCli);
    EXPECT_FALSE(exported.isEmpty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full, as EXPECT_EQ
    // would.
    EXPECT_TRUE(exported == contentOf(fromWindow)) << "the exported files differ";
}

KORVANE_ON_EACH_ENGINE(CliImportTest);
