/*
 * Runs korvane-cli, and in one test the window program, as child processes under outside
 * conditions: a wait limit in the environment, a catalogue path that loops, a cap on file size.
 * The tests judge by exit status, by what stderr says, and by the files left behind. The fixture
 * first imports the samples into ktz.mdb in a fresh folder, and its tests build further files
 * beside it. Conditions reach a command through the CliLimits given to runCli, so the test process
 * itself runs without them. The PostgreSQL test stands outside the fixture and fills a catalogue
 * of its own.
 */
#include "QtPrinters.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/ExchangeFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using korvane::testing::CliLimits;
using korvane::testing::CliOutcome;
using korvane::testing::runCli;

namespace {

QString sample()
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
}

// A file that cannot be opened gives the same empty array as an empty one, so comparing with known
// contents fails if the file is gone as well as if it was changed.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CliLimits withEnvironment(const QStringList& environment)
{
    CliLimits limits;
    limits.environment = environment;
    return limits;
}

// The limit counts bytes, not the blocks of ulimit -f: callers shift KiB by 10, so 16 becomes
// 16384.
CliLimits underFileSizeLimit(rlim_t bytes)
{
    CliLimits limits;
    limits.fileSize = bytes;
    return limits;
}

// A folder of the test's own, with a catalogue of the sample components.
class LimitsAndSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // folder or the imported samples.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(runCli({QStringLiteral("--db"), catalogue(), QStringLiteral("import"), sample()}).status, 0);
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString catalogue() const { return path("ktz.mdb"); }
    // System is needed for links that lead nowhere, such as the loop below: without it QDir leaves
    // them out. The names come sorted, so two listings can be compared directly.
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

} // namespace

// A wait limit that is not a number of seconds, or that would lengthen the wait, is said once on
// stderr, with the value and the limit that holds instead; one that is taken says nothing.
TEST_F(LimitsAndSettingsTest, AWaitLimitThatCannotBeTakenIsSaidOnce)
{
    // "abc" is no number and "2s" has a tail; "-5" and "nan" are numeric forms but no length of
    // time; "1e9" is a good number far above the 180 seconds that hold.
    for (const char* value : {"abc", "2s", "-5", "nan", "1e9"}) {
        SCOPED_TRACE(value);
        const CliOutcome run = runCli({QStringLiteral("--db"), catalogue(), QStringLiteral("search"),
                                          QStringLiteral("--code"), QStringLiteral("A7")},
            withEnvironment({QStringLiteral("KORVANE_WAIT_LIMIT=") + QString::fromLatin1(value)}));
        // A refused value does not fail the command: the search still runs and prints its rows.
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // Three line ends: the column names and two rows.
        EXPECT_EQ(run.out.count(QLatin1Char('\n')), 3) << run.out.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(
            QStringLiteral("korvane-cli: 不理会环境变量 KORVANE_WAIT_LIMIT 的值“%1”").arg(QString::fromLatin1(value))))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("最多等待 180 秒"))) << run.err.toStdString();
    }
    // The bounds of what is taken: a fraction, the limit of 180 itself, and an empty value, which
    // passes without a word.
    for (const char* value : {"2", "0.5", "180", ""}) {
        SCOPED_TRACE(value);
        const CliOutcome run = runCli({QStringLiteral("--db"), catalogue(), QStringLiteral("check")},
            withEnvironment({QStringLiteral("KORVANE_WAIT_LIMIT=") + QString::fromLatin1(value)}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, QString());
    }
}

// The window says it too, on its stderr, as it starts.
TEST_F(LimitsAndSettingsTest, TheWindowSaysAWaitLimitItIgnores)
{
    QProcess window;
    // setProcessEnvironment replaces the whole environment, so the additions go onto a copy of the
    // present one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVANE_WAIT_LIMIT"), QStringLiteral("2s"));
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(m_dir.path());
    // waitForReadyRead watches the current read channel; left on stdout, it would not wake for the
    // message.
    window.setReadChannel(QProcess::StandardError);
    window.start(QStringLiteral(KORVANE_WINDOW), {QStringLiteral("--db"), catalogue()});
    ASSERT_TRUE(window.waitForStarted());
    const QString said = QStringLiteral("korvane: 不理会环境变量 KORVANE_WAIT_LIMIT 的值“2s”");
    QString err;
    // It says it before the window opens: a minute of silence is a window that never will.
    while (!err.contains(said) && window.waitForReadyRead(60000))
        err += QString::fromUtf8(window.readAllStandardError());
    // The state is taken before terminate, since afterwards it could not tell a window that stayed
    // up from one that quit after its message.
    const bool running = window.state() == QProcess::Running;
    window.terminate();
    window.waitForFinished(120000);
    // What came after the loop stopped is added too, so that a second saying would be counted.
    err += QString::fromUtf8(window.readAllStandardError());
    EXPECT_TRUE(running) << err.toStdString();
    EXPECT_EQ(err.count(said), 1) << err.toStdString();
}

// A catalogue named by a loop of links is not there to be read nor missing to be made: every
// command says the system's reason with the name, and makes nothing.
TEST_F(LimitsAndSettingsTest, ALoopOfLinksAsTheCatalogueIsNotSaidToBeMissing)
{
    // Each target is a bare name, resolved in the link's own folder, so following either link ends
    // in ELOOP.
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path("loop-a")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path("loop-b")).constData()), 0);
    const QString loop = path("loop-a");
    const QStringList before = files();
    // Asking the C library for the text keeps the comparison in step with the system's own
    // wording.
    const QString reason = QString::fromLocal8Bit(std::strerror(ELOOP));
    const QStringList onLoop {QStringLiteral("--db"), loop};
    // copy takes its two catalogues as arguments instead of --db, and meets the loop once as
    // source and once as target.
    for (const QStringList& arguments :
        {onLoop + QStringList {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("A7")},
            onLoop + QStringList {QStringLiteral("import"), sample()}, onLoop + QStringList {QStringLiteral("check")},
            onLoop + QStringList {QStringLiteral("export"), path("out.ktz")},
            onLoop + QStringList {QStringLiteral("package"), QStringLiteral("SOT-23")},
            QStringList {QStringLiteral("copy"), loop, path("copy.mdb")},
            QStringList {QStringLiteral("copy"), catalogue(), loop}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome run = runCli(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(loop + QStringLiteral("：") + reason)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("不存在"))) << run.err.toStdString();
        // Compared after each command, so a stray out.ktz or copy.mdb is reported under the
        // command that made it.
        EXPECT_EQ(files(), before);
    }
}

// Past the file-size limit (ulimit -f) a command that writes a catalogue file says the file is too
// large, not that the disk failed; an export says whether there was a file it kept.
TEST_F(LimitsAndSettingsTest, AFileSizeLimitIsNamedAsSuch)
{
    // Each description is 30 characters four times over, so 2000 rows carry 240,000 characters in
    // descriptions alone, far more than the limits below let through.
    korvane::testing::writeComponentFile(path("many.ktz"), 2000, [](int i) -> std::vector<korvane::exchange::Value> {
        return {QStringLiteral("MANY%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt,
            QStringLiteral("a description that takes room ").repeated(4), std::nullopt};
    });
    // Makes a catalogue without importing any components; its size is the base for the import's
    // limit.
    ASSERT_EQ(
        runCli({QStringLiteral("--db"), path("small.mdb"), QStringLiteral("package"), QStringLiteral("SOT-23")}).status,
        0);
    ASSERT_EQ(runCli({QStringLiteral("--db"), path("big.mdb"), QStringLiteral("import"), path("many.ktz")}).status, 0);
    {
        // The block closes the file before the export runs, so "old" is on disk by then.
        QFile old(path("old.ktz"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The import's limit is this size plus 8 KiB: the existing file fits, and growth soon hits the
    // cap. For a file of 40960 bytes it would be 49152.
    const rlim_t small = rlim_t(QFile(path("small.mdb")).size());
    const QString tooLarge = QStringLiteral("已达到允许的最大文件大小");
    const QString kept = QStringLiteral("原有的文件保持不变");
    const QString noFile = QStringLiteral("没有写出文件");
    struct Case
    {
        const char* what;
        QStringList arguments;
        rlim_t fileSize;
        QString named; // the file the message names
        QString says;
        // Phrases that must not appear: the engine's raw error, or the export ending that belongs
        // to the opposite case.
        QStringList never;
    };
    // big.mdb may itself exceed the limit as a source, since the limit stops writing and not
    // reading.
    const Case cases[] = {
        {"import", {QStringLiteral("--db"), path("small.mdb"), QStringLiteral("import"), path("many.ktz")},
            small + (rlim_t(8) << 10), path("small.mdb"), tooLarge, {QStringLiteral("disk I/O error")}},
        {"copy into a new file", {QStringLiteral("copy"), path("big.mdb"), path("copy.mdb")}, small + (rlim_t(8) << 10),
            path("copy.mdb"), tooLarge, {QStringLiteral("disk I/O error")}},
        {"export onto a file", {QStringLiteral("--db"), path("big.mdb"), QStringLiteral("export"), path("old.ktz")},
            rlim_t(16) << 10, path("old.ktz"), kept, {noFile}},
        {"export into a new file", {QStringLiteral("--db"), path("big.mdb"), QStringLiteral("export"), path("new.ktz")},
            rlim_t(16) << 10, path("new.ktz"), noFile, {kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliOutcome run = runCli(c.arguments, underFileSizeLimit(c.fileSize));
        // Writing past the limit raises SIGXFSZ, which by default kills the process; a killed
        // command could not give the message checked next.
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.named)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        for (const QString& never : c.never)
            EXPECT_FALSE(run.err.contains(never)) << run.err.toStdString();
    }
    // The messages are held against the disk: the old file keeps its bytes, and the failed new
    // export leaves no file.
    EXPECT_EQ(fileBytes(path("old.ktz")), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(path("new.ktz")));
}

// A copy from a server's catalogue into a file meets the limit as one from a file does.
TEST(FileSizeLimitOnPostgreSQLTest, ACopyFromTheServerNamesTheLimit)
{
    korvane::testing::FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, korvane::testing::Engine::PostgreSQL);
    korvane::testing::writeComponentFile(
        server.filePath(QStringLiteral("many.ktz")), 2000, [](int i) -> std::vector<korvane::exchange::Value> {
            return {QStringLiteral("MANY%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt,
                QStringLiteral("a description that takes room ").repeated(4), std::nullopt};
        });
    ASSERT_EQ(runCli({QStringLiteral("--db"), server.location(), QStringLiteral("import"),
                         server.filePath(QStringLiteral("many.ktz"))})
                  .status,
        0);
    const QString target = server.filePath(QStringLiteral("copy.mdb"));
    // The limit binds the korvane-cli process and what it writes, not the server's own files. The
    // target starts from nothing, so a flat 65536 bytes will do, with no base size to add.
    const CliOutcome run
        = runCli({QStringLiteral("copy"), server.location(), target}, underFileSizeLimit(rlim_t(64) << 10));
    ASSERT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("已达到允许的最大文件大小"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("disk I/O error"))) << run.err.toStdString();
}
