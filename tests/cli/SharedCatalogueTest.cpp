#include "QtPrinters.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"
#include "support/RunningCli.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;
using korvane::testing::RunningCli;
using korvane::testing::SqlShell;

namespace {

QString sample()
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
}

const QString waitingNotice = QStringLiteral("正在等待其他程序…");

korvane::testing::CliOutcome cli(const QStringList& arguments)
{
    return korvane::testing::runCli(arguments);
}

// Two copies of the program, or the program and another tool, on one catalogue.
class SharedCatalogueTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
        ASSERT_EQ(cli({QStringLiteral("--db"), location(), QStringLiteral("import"), sample()}).status, 0);
        m_rows = korvane::testing::countRows(location());
        // A catalogue to copy from, with one row.
        m_source = m_catalogue.filePath(QStringLiteral("source.mdb"));
        ASSERT_EQ(
            cli({QStringLiteral("--db"), m_source, QStringLiteral("package"), QStringLiteral("SOT-23")}).status, 0);
    }
    QString location() const { return m_catalogue.location(); }

    // The commands that write, each with what it leaves in the catalogue when it got through.
    struct Command
    {
        const char* name;
        QStringList arguments;
        int componentsAfter; // -1: as before
    };
    std::vector<Command> writers() const
    {
        const QStringList db {QStringLiteral("--db"), location()};
        return {
            {"import", db + QStringList {QStringLiteral("import"), sample()}, -1},
            {"package", db + QStringList {QStringLiteral("package"), QStringLiteral("SOT-223")}, -1},
            {"clear", db + QStringList {QStringLiteral("clear")}, 0},
            {"copy --replace", {QStringLiteral("copy"), m_source, location(), QStringLiteral("--replace")}, 0},
        };
    }
    // Another program in the middle of writing both tables.
    void holdWriteLock(SqlShell& other)
    {
        other.run(m_catalogue.onServer()
                      ? QStringLiteral("BEGIN; LOCK TABLE component, package IN SHARE ROW EXCLUSIVE MODE;")
                      : QStringLiteral("BEGIN IMMEDIATE;"));
    }
    void reseed()
    {
        ASSERT_EQ(cli({QStringLiteral("--db"), location(), QStringLiteral("import"), sample()}).status, 0);
    }

    FreshCatalogue m_catalogue;
    QString m_source;
    int m_rows = 0;
};

KORVANE_ON_EACH_ENGINE(SharedCatalogueTest);

} // namespace

// Each command that writes and meets another program's write waits for it, says so once on
// stderr with the limit of its wait (minutes), and gets through once the other lets go.
TEST_P(SharedCatalogueTest, WritersWaitForAnotherProgramAndSaySoOnce)
{
    for (const Command& command : writers()) {
        SCOPED_TRACE(command.name);
        reseed();
        SqlShell other(location());
        holdWriteLock(other);
        RunningCli waiting(command.arguments);
        const bool said = waiting.saysOnStderr(waitingNotice);
        other.release();
        EXPECT_TRUE(said) << waiting.err().toStdString();
        EXPECT_EQ(waiting.finish(), 0) << waiting.err().toStdString();
        EXPECT_EQ(waiting.err().count(waitingNotice), 1) << waiting.err().toStdString();
        EXPECT_TRUE(waiting.err().contains(QStringLiteral("最多等待 180 秒"))) << waiting.err().toStdString();
        EXPECT_EQ(
            korvane::testing::countRows(location()), command.componentsAfter < 0 ? m_rows : command.componentsAfter);
    }
}

// A writer that never lets go ends every command's wait at the same limit (shortened here by
// KORVANE_WAIT_LIMIT), with the reason, and the catalogue is left as it was.
TEST_P(SharedCatalogueTest, AWriterThatNeverLetsGoEndsEveryCommandAtTheLimit)
{
    for (const Command& command : writers()) {
        SCOPED_TRACE(command.name);
        SqlShell other(location());
        holdWriteLock(other);
        RunningCli waiting(command.arguments, {QStringLiteral("KORVANE_WAIT_LIMIT=1")});
        const int status = waiting.finish();
        other.release();
        EXPECT_EQ(status, 1) << waiting.err().toStdString();
        EXPECT_EQ(waiting.err().count(waitingNotice), 1) << waiting.err().toStdString();
        EXPECT_TRUE(waiting.err().contains(QStringLiteral("最多等待 1 秒"))) << waiting.err().toStdString();
        // The whole of the wait was waited.
        EXPECT_GE(waiting.elapsed(), 1000);
        if (QLatin1String(command.name) != QLatin1String("clear")) {
            EXPECT_TRUE(waiting.err().contains(QStringLiteral("正被其他程序使用"))) << waiting.err().toStdString();
        }
        EXPECT_EQ(korvane::testing::countRows(location()), m_rows);
    }
}

// A wait limit that cannot be taken is said once, and the command waits the whole of the
// program's own limit, as the notice says.
TEST_P(SharedCatalogueTest, AWaitLimitThatCannotBeTakenLeavesTheProgramsOwn)
{
    for (const char* value : {"abc", "2s"}) {
        SCOPED_TRACE(value);
        SqlShell other(location());
        holdWriteLock(other);
        RunningCli waiting({QStringLiteral("--db"), location(), QStringLiteral("import"), sample()},
            {QStringLiteral("KORVANE_WAIT_LIMIT=") + QString::fromLatin1(value)});
        const bool said = waiting.saysOnStderr(waitingNotice);
        other.release();
        EXPECT_TRUE(said) << waiting.err().toStdString();
        EXPECT_EQ(waiting.finish(), 0) << waiting.err().toStdString();
        EXPECT_EQ(waiting.err().count(
                      QStringLiteral("不理会环境变量 KORVANE_WAIT_LIMIT 的值“%1”").arg(QString::fromLatin1(value))),
            1)
            << waiting.err().toStdString();
        EXPECT_TRUE(waiting.err().contains(QStringLiteral("最多等待 180 秒"))) << waiting.err().toStdString();
    }
}

// copy --replace onto a file that another program reads: the copy's commit waits for the
// reader as every writer waits, and with the same limit.
TEST(SharedCatalogueFileTest, CopyReplaceOntoAFileAnotherProgramReadsWaitsTheOneWait)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    const QString target = dir.filePath(QStringLiteral("target.mdb"));
    ASSERT_EQ(cli({QStringLiteral("--db"), source, QStringLiteral("import"), sample()}).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), target, QStringLiteral("package"), QStringLiteral("SOT-23")}).status, 0);
    const QStringList copy {QStringLiteral("copy"), source, target, QStringLiteral("--replace")};
    {
        SqlShell reader(target);
        reader.holdReadLock();
        RunningCli waiting(copy, {QStringLiteral("KORVANE_WAIT_LIMIT=1")});
        EXPECT_EQ(waiting.finish(), 1);
        reader.release();
        EXPECT_EQ(waiting.err().count(waitingNotice), 1) << waiting.err().toStdString();
        EXPECT_TRUE(waiting.err().contains(QStringLiteral("正被其他程序使用"))) << waiting.err().toStdString();
        EXPECT_GE(waiting.elapsed(), 1000);
        EXPECT_EQ(korvane::testing::countRows(target), 0);
    }
    SqlShell reader(target);
    reader.holdReadLock();
    RunningCli waiting(copy);
    const bool said = waiting.saysOnStderr(waitingNotice);
    reader.release();
    EXPECT_TRUE(said) << waiting.err().toStdString();
    EXPECT_EQ(waiting.finish(), 0) << waiting.err().toStdString();
    EXPECT_EQ(korvane::testing::countRows(target), korvane::testing::countRows(source));
}
