#include "QtPrinters.h"
#include "support/EngineFixture.h"
#include "support/RunningCli.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;
using korvane::testing::RunningCli;

namespace {

// Several programs at once on one catalogue that is not there yet.
class MakingTest : public ::testing::TestWithParam<Engine>
{ };

KORVANE_ON_EACH_ENGINE(MakingTest);

} // namespace

// Programs that make a missing catalogue (a file, or the tables of an empty database) at the
// same time all get through, on one catalogue that holds each row once, and leave nothing else.
TEST_P(MakingTest, ProgramsThatMakeTheCatalogueAtOnceAllSucceed)
{
    constexpr int rounds = 6;
    constexpr int programs = 4;
    int expected = -1;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        FreshCatalogue catalogue;
        KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
        std::vector<std::unique_ptr<RunningCli>> running;
        for (int i = 0; i < programs; ++i)
            running.push_back(std::make_unique<RunningCli>(QStringList {QStringLiteral("--db"), catalogue.location(),
                QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")}));
        int added = 0;
        static const QRegularExpression addedLine(QStringLiteral("导入新数据(\\d+)条"));
        for (auto& program : running) {
            ASSERT_EQ(program->finish(), 0) << program->err().toStdString();
            const auto match = addedLine.match(program->out());
            ASSERT_TRUE(match.hasMatch()) << program->out().toStdString();
            added += match.captured(1).toInt();
        }
        const int rows = korvane::testing::countRows(catalogue.location());
        if (expected < 0)
            expected = rows;
        EXPECT_GT(rows, 0);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(added, rows);
        if (!catalogue.onServer()) {
            const QStringList files = QDir(catalogue.folder()).entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(files, QStringList {QStringLiteral("ktz.mdb")});
        }
    }
}

// A creation that fails half way (here the file-size limit stops the first page) leaves nothing
// of its own in the folder, and names the catalogue the user asked for.
TEST(MakingFailureTest, AFailedCreationLeavesNothingOfItsOwn)
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("ktz.mdb"));
    QProcess import;
    import.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
});
import.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("--db"), catalogue, QStringLiteral("import"),
                                              QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")});
ASSERT_TRUE(import.waitForFinished(-1));
const QString err = QString::fromUtf8(import.readAllStandardError());
EXPECT_EQ(import.exitStatus(), QProcess::NormalExit);
EXPECT_EQ(import.exitCode(), 1) << err.toStdString();
EXPECT_TRUE(err.contains(catalogue + QStringLiteral("（"))) << err.toStdString();
EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}
