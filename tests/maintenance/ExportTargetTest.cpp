#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/CatalogueObjects.h"
#include "maintenance/Export.h"
#include "support/CliProcess.h"
#include "support/ExchangeFiles.h"
#include "support/OtherProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace korvane;
using korvane::testing::onCatalogue;
using korvane::testing::runCli;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t kindOf(const QString& path)
{
    struct stat info
    { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A catalogue whose export is several times what a pipe holds, and that export as a file.
class ExportTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        korvane::testing::writeComponentFile(path("rows.ktz"), 3000, [](int i) -> std::vector<exchange::Value> {
            return {QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("M"),
                QStringLiteral("SOT-23"), QStringLiteral("function %1").arg(i),
                QStringLiteral("a long description ").repeated(5), QStringLiteral("2007-10-17T12:00:00")};
        });
        ASSERT_EQ(runCli(onCatalogue(catalogue(), {QStringLiteral("import"), path("rows.ktz")})).status, 0);
        ASSERT_EQ(runCli(onCatalogue(catalogue(), {QStringLiteral("export"), path("expected.ktz")})).status, 0);
        m_expected = readAll(path("expected.ktz"));
        ASSERT_GT(m_expected.size(), 4 * 65536);
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString catalogue() const { return path("ktz.mdb"); }

    QTemporaryDir m_dir;
    QByteArray m_expected;
};

} // namespace

// A FIFO is written into, as cat would write into it, and stays a FIFO.
TEST_F(ExportTargetTest, ExportIntoAFifoWritesThroughItAndLeavesItThere)
{
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened first without waiting for a writer, so that a program that never opens it cannot
    // hold the test.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QProcess exporting;
    exporting.setProgram(QStringLiteral(KORVANE_CLI));
    exporting.setArguments(onCatalogue(catalogue(), {QStringLiteral("export"), fifo}));
    exporting.start();
    ASSERT_TRUE(exporting.waitForStarted());
    QByteArray received;
    for (bool ended = false;;) {
        pollfd ready {reader, POLLIN, 0};
        ::poll(&ready, 1, 50);
        char chunk[65536];
        const ssize_t got = ::read(reader, chunk, sizeof chunk);
        if (got > 0) {
            received.append(chunk, got);
            continue;
        }
        // Read to the end once the program has ended: what it wrote is all in the pipe.
        if (ended)
            break;
        ended = exporting.waitForFinished(0) || exporting.state() == QProcess::NotRunning;
    }
    ::close(reader);
    EXPECT_EQ(exporting.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporting.exitCode(), 0) << exporting.readAllStandardError().toStdString();
    EXPECT_EQ(kindOf(fifo), mode_t(S_IFIFO));
    EXPECT_TRUE(received == m_expected) << received.size() << " bytes came through the FIFO";
}

// /dev/stdout on a pipe is the pipe; a reader that goes away ends the export with a message, not
// with a signal, so that the window, which exports onto a FIFO as onto any file, goes on.
// (korvane-cli then ends quietly, as other tools do: tests/cli/StreamsTest.cpp.)
TEST_F(ExportTargetTest, ExportToStandardOutputWritesThePipe)
{
    const auto written = runCli(onCatalogue(catalogue(), {QStringLiteral("export"), QStringLiteral("/dev/stdout")}));
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.toUtf8() == m_expected) << written.out.size();

    // In this process, with the signal as a shell leaves it: a SIGPIPE would end the test.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    struct sigaction pipeSignal
    { };
    struct sigaction before
    { };
    pipeSignal.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &pipeSignal, &before), 0);
    const QString target = QStringLiteral("/dev/fd/%1").arg(ends[1]);
    try {
        auto objects = catalogue::CatalogueObjects::open(catalogue());
        maintenance::exportTable(*objects.ADOTable1, target);
        ADD_FAILURE() << "written into a pipe without a reader";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(target)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QString::fromLocal8Bit(std::strerror(EPIPE))))
            << error.message().toStdString();
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    ::close(ends[1]);
}

// Device files made here, where the system lets the tests make them: the data goes to the
// device, which stays a device, and a device that takes nothing fails the export.
TEST_F(ExportTargetTest, ExportOntoADeviceWritesToItAndNeverReplacesIt)
{
    const QString sink = path("null");
    const QString full = path("full");
    if (::mknod(QFile::encodeName(sink).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0
        || ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "device files cannot be made here (that needs root rights)";
    const auto intoSink = runCli(onCatalogue(catalogue(), {QStringLiteral("export"), sink}));
    EXPECT_EQ(intoSink.status, 0) << intoSink.err.toStdString();
    const auto intoFull = runCli(onCatalogue(catalogue(), {QStringLiteral("export"), full}));
    EXPECT_EQ(intoFull.status, 1);
    EXPECT_TRUE(intoFull.err.contains(full)) << intoFull.err.toStdString();
    EXPECT_EQ(kindOf(sink), mode_t(S_IFCHR));
    EXPECT_EQ(kindOf(full), mode_t(S_IFCHR));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 5)
        << QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
}

// The files the engine keeps beside the catalogue are refused as targets like the catalogue
// itself, whether they are there or not, by any name, and stay as they were.
TEST_F(ExportTargetTest, ExportOntoTheCataloguesJournalOrWalIsRefused)
{
    const auto refusedAll = [&](const QStringList& targets, const char* when) {
        for (const QString& target : targets) {
            const QByteArray before = readAll(target);
            const bool there = QFile::exists(target);
            const auto outcome = runCli(onCatalogue(catalogue(), {QStringLiteral("export"), target}));
            EXPECT_EQ(outcome.status, 1) << when << ": " << target.toStdString();
            EXPECT_TRUE(outcome.err.contains(QStringLiteral("正在使用的目录文件"))) << outcome.err.toStdString();
            EXPECT_EQ(QFile::exists(target), there) << when << ": " << target.toStdString();
            EXPECT_EQ(readAll(target), before) << when << ": " << target.toStdString();
        }
    };
    ASSERT_TRUE(QFile::link(path("ktz.mdb-journal"), path("journal.ktz")));
    refusedAll({path("ktz.mdb-journal"), path("ktz.mdb-wal"), path("ktz.mdb-shm"), path("journal.ktz"),
                   m_dir.path() + QStringLiteral("/./ktz.mdb-wal")},
        "no journal");

    // Another program keeps the catalogue in WAL mode and holds it open: -wal and -shm are there.
    korvane::testing::SqlShell other(catalogue());
    EXPECT_EQ(other.run(QStringLiteral("PRAGMA journal_mode = WAL; SELECT count(*) FROM Component;")),
        QStringLiteral("wal\n3000"));
    ASSERT_TRUE(QFile::exists(path("ktz.mdb-wal")) && QFile::exists(path("ktz.mdb-shm")));
    ASSERT_EQ(
        ::link(QFile::encodeName(path("ktz.mdb-wal")).constData(), QFile::encodeName(path("wal.ktz")).constData()), 0);
    refusedAll({path("ktz.mdb-wal"), path("ktz.mdb-shm"), path("wal.ktz")}, "in WAL mode");
    EXPECT_EQ(other.run(QStringLiteral("SELECT count(*) FROM Component;")), QStringLiteral("3000"));
    // The catalogue is still whole, and an export beside it works.
    const auto exported = runCli(onCatalogue(catalogue(), {QStringLiteral("export"), path("again.ktz")}));
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_TRUE(readAll(path("again.ktz")) == m_expected);
}
