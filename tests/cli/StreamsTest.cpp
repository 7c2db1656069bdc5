#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/CatalogueObjects.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "packages/pictures/Pictures.h"
#include "support/CliProcess.h"
#include "support/FifoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using korvane::testing::CliLimits;
using korvane::testing::CliOutcome;
using korvane::testing::FifoWriter;
using korvane::testing::runCli;

namespace {

const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StreamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(runCli(db({QStringLiteral("import"), sample})).status, 0);
        ASSERT_EQ(runCli(db({QStringLiteral("export"), path("expected.ktz")})).status, 0);
        m_expected = contentOf(path("expected.ktz"));
        ASSERT_FALSE(m_expected.isEmpty());
        m_shown = runCli({QStringLiteral("show"), sample}).out;
        ASSERT_EQ(m_shown.count(QLatin1Char('\n')), 120);
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QStringList db(const QStringList& arguments) const
    {
        return QStringList {QStringLiteral("--db"), path("ktz.mdb")} + arguments;
    }
    QString fifo(const char* name) const
    {
        QString made = path(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
        return made;
    }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }

    QTemporaryDir m_dir;
    QByteArray m_expected;
    QString m_shown;
};

// The program with its standard output on a file opened as a shell opens it (> or >>).
CliOutcome runIntoFile(const QStringList& arguments, const QString& file, QIODevice::OpenMode mode)
{
    QProcess process;
    process.setProgram(QStringLiteral(KORVANE_CLI));
    process.setArguments(arguments);
    process.setStandardOutputFile(file, mode);
    process.start();
    process.closeWriteChannel();
    CliOutcome outcome;
    outcome.crashed = !process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit;
    outcome.status = process.exitCode();
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

} // namespace

// export - writes the exchange file to standard output, whatever that is: a pipe, a file the
// shell truncated, one it appends to (where the old content stays). Nothing else is made.
TEST_F(StreamsTest, ExportDashWritesStandardOutput)
{
    const CliOutcome piped = runCli(db({QStringLiteral("export"), QStringLiteral("-")}));
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_TRUE(piped.out.toUtf8() == m_expected) << piped.out.size() << " bytes";

    for (const QString& target : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        SCOPED_TRACE(target.toStdString());
        QFile log(path("log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write("kept\n");
        log.close();
        const CliOutcome appended = runIntoFile(db({QStringLiteral("export"), target}), path("log"), QIODevice::Append);
        ASSERT_FALSE(appended.crashed);
        EXPECT_EQ(appended.status, 0) << appended.err.toStdString();
        EXPECT_TRUE(contentOf(path("log")) == QByteArray("kept\n") + m_expected) << contentOf(path("log")).size();

        const CliOutcome truncated
            = runIntoFile(db({QStringLiteral("export"), target}), path("log"), QIODevice::Truncate);
        EXPECT_EQ(truncated.status, 0) << truncated.err.toStdString();
        EXPECT_TRUE(contentOf(path("log")) == m_expected);
    }
    EXPECT_EQ(
        files(), (QStringList {QStringLiteral("expected.ktz"), QStringLiteral("ktz.mdb"), QStringLiteral("log")}));
}

// import -, show - and --image - read standard input to its end: a file handed over or a pipe.
TEST_F(StreamsTest, DashReadsStandardInput)
{
    CliLimits fromFile;
    fromFile.standardInput = sample;
    const CliOutcome shown = runCli({QStringLiteral("show"), QStringLiteral("-")}, fromFile);
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, m_shown);
    const CliOutcome imported
        = runCli({QStringLiteral("--db"), path("other.mdb"), QStringLiteral("import"), QStringLiteral("-")}, fromFile);
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("导入新数据119条\n"));

    // Through a pipe another program writes into.
    QProcess cat;
    QProcess show;
    cat.setStandardOutputProcess(&show);
    cat.start(QStringLiteral("cat"), {sample});
    show.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("show"), QStringLiteral("-")});
    ASSERT_TRUE(cat.waitForFinished(600000) && show.waitForFinished(600000));
    EXPECT_EQ(show.exitCode(), 0) << show.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(show.readAllStandardOutput()), m_shown);

    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.bmp")));
    CliLimits picture;
    picture.standardInput = path("red.bmp");
    const CliOutcome stored = runCli(
        db({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), QStringLiteral("-")}),
        picture);
    EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
    auto objects = korvane::catalogue::CatalogueObjects::open(path("ktz.mdb"));
    ASSERT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes())
                  .pixelColor(3, 3),
        QColor(Qt::red));
}

// A FIFO is read to its end once another program writes into it, as cat reads it.
TEST_F(StreamsTest, AFifoIsReadAsAStream)
{
    const QString pipe = fifo("pipe.ktz");
    {
        FifoWriter writer(pipe, contentOf(sample), false);
        const CliOutcome shown = runCli({QStringLiteral("show"), pipe});
        EXPECT_EQ(writer.finish(), contentOf(sample).size());
        EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
        EXPECT_EQ(shown.out, m_shown);
    }
    {
        FifoWriter writer(pipe, contentOf(sample), false);
        const CliOutcome imported = runCli({QStringLiteral("--db"), path("other.mdb"), QStringLiteral("import"), pipe});
        writer.finish();
        EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
        EXPECT_EQ(imported.out, QStringLiteral("导入新数据119条\n"));
    }
    {
        // Through a process substitution's name, /dev/fd/N, the same.
        QProcess shell;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" show <(cat \"$1\")"),
                                                QStringLiteral(KORVANE_CLI), sample});
        ASSERT_TRUE(shell.waitForFinished(600000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), m_shown);
    }
    // The FIFO stays a FIFO, and nothing was made beside it.
    struct stat status
    { };
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A stream is held to the limits of a file: one that goes on past them is refused, having been
// read no further than the limit and a byte (what the writer could write is that and what the
// pipe holds).
TEST_F(StreamsTest, AnEndlessStreamIsRefusedAtTheFilesLimit)
{
    const QString pipe = fifo("endless.bmp");
    FifoWriter writer(pipe, QByteArray(1 << 16, 'B'), true);
    const CliOutcome refused
        = runCli(db({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), pipe}),
            korvane::testing::addressSpaceLimitsWork() ? korvane::testing::littleMemory : CliLimits {});
    const qint64 written = writer.finish();
    ASSERT_FALSE(refused.crashed) << refused.err.toStdString();
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, QStringLiteral("korvane-cli: 图片文件 %1 超过上限（33 MiB），不能读入。\n").arg(pipe));
    const qint64 limit = korvane::pictures::kMaxPictureFileBytes;
    EXPECT_GE(written, limit + 1);
    EXPECT_LE(written, limit + 1 + writer.capacity()) << "the reader took more than the limit and a byte";
    EXPECT_TRUE(runCli(db({QStringLiteral("package"), QStringLiteral("--list")})).out.isEmpty());
}

// An import that cannot read its file says why, and says it in its own words: "数据文件格式错误！"
// is kept for a file whose content is at fault.
TEST_F(StreamsTest, AnImportThatCannotReadItsFileSaysWhy)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ktz")));
    QFile notes(path("notes.ktz"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an exchange file");
    notes.close();
    struct Case
    {
        QString file;
        QString message; // the whole of stderr
    };
    const Case cases[] = {
        {path("missing.ktz"), QStringLiteral("korvane-cli: 交换文件 %1 不存在。\n").arg(path("missing.ktz"))},
        {path("folder.ktz"),
            QStringLiteral("korvane-cli: %1 是文件夹，不是普通文件，不能作为交换文件读入。\n").arg(path("folder.ktz"))},
        {QStringLiteral("/dev/zero"),
            QStringLiteral("korvane-cli: /dev/zero 是设备，不是普通文件，不能作为交换文件读入。\n")},
        // A regular file whose reading fails (at address 0 of the process).
        {QStringLiteral("/proc/self/mem"), QStringLiteral("korvane-cli: 无法读取交换文件 /proc/self/mem：")},
        {path("notes.ktz"), QStringLiteral("数据文件格式错误！ (文件 %1 不是交换文件").arg(path("notes.ktz"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliOutcome run = runCli(db({QStringLiteral("import"), c.file}));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.startsWith(c.message)) << run.err.toStdString();
        if (c.file != path("notes.ktz")) {
            EXPECT_FALSE(run.err.contains(QStringLiteral("数据文件格式错误"))) << run.err.toStdString();
        }
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
}

namespace {

// How the program's output ended when its reader, head -c 10, went away after the first bytes.
struct PipedOutcome
{
    bool bySigpipe = false;
    int status = -1;
    QString err;
};

PipedOutcome runIntoHead(const QStringList& arguments, bool pipeSignalIgnored)
{
    QProcess head;
    head.setProgram(QStringLiteral("head"));
    head.setArguments({QStringLiteral("-c"), QStringLiteral("10")});
    head.setStandardOutputFile(QProcess::nullDevice());
    QProcess cli;
    cli.setProgram(QStringLiteral(KORVANE_CLI));
    cli.setArguments(arguments);
    cli.setStandardOutputProcess(&head);
    // As a shell starts it, or as a parent that ignores the signal does.
    cli.setChildProcessModifier([pipeSignalIgnored] { std::signal(SIGPIPE, pipeSignalIgnored ? SIG_IGN : SIG_DFL); });
    head.start();
    cli.start();
    cli.closeWriteChannel();
    PipedOutcome outcome;
    if (!cli.waitForFinished(600000) || !head.waitForFinished(600000)) {
        cli.kill();
        head.kill();
        outcome.err = QStringLiteral("did not run to its end");
        return outcome;
    }
    outcome.bySigpipe = cli.exitStatus() == QProcess::CrashExit && cli.exitCode() == SIGPIPE;
    outcome.status = cli.exitCode();
    outcome.err = QString::fromUtf8(cli.readAllStandardError());
    return outcome;
}

} // namespace

// A reader of the output that goes away (head, done with its first lines) ends every command the
// same way, as it ends Unix tools: by SIGPIPE, saying nothing, also where the signal was ignored.
TEST_F(StreamsTest, AReaderThatGoesAwayEndsEveryCommandQuietly)
{
    // Far more than a pipe holds.
    const QString big = path("big.mdb");
    {
        auto database = korvane::catalogue::CatalogueDatabase::open(big);
        korvane::db::Connection& connection = database->connection();
        korvane::db::Transaction transaction(connection);
        korvane::db::Statement insert = connection.prepare(
            QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_DESCRIPTION) VALUES (?, ?, ?)"));
        for (int i = 0; i < 4000; ++i) {
            insert.bind(1, QStringLiteral("T%1").arg(i));
            insert.bind(2, QStringLiteral("M%1").arg(i));
            insert.bind(3, QString(400, QLatin1Char('d')));
            insert.run();
            insert.reset();
        }
        transaction.commit();
    }
    ASSERT_EQ(runCli({QStringLiteral("--db"), big, QStringLiteral("export"), path("big.ktz")}).status, 0);
    const QStringList onBig {QStringLiteral("--db"), big};
    const QStringList cases[] = {
        onBig + QStringList {QStringLiteral("export"), QStringLiteral("-")},
        onBig + QStringList {QStringLiteral("export"), QStringLiteral("/dev/stdout")},
        onBig + QStringList {QStringLiteral("search"), QStringLiteral("--type"), QString()},
        onBig
            + QStringList {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("M"),
                QStringLiteral("--similar")},
        {QStringLiteral("show"), path("big.ktz")},
    };
    for (const QStringList& arguments : cases) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(
                (arguments.join(QLatin1Char(' ')) + (ignored ? QStringLiteral(", SIGPIPE ignored") : QString()))
                    .toStdString());
            const PipedOutcome ended = runIntoHead(arguments, ignored);
            EXPECT_TRUE(ended.bySigpipe) << "status " << ended.status;
            EXPECT_EQ(ended.err, QString());
        }
    }
}

// Where a message names the standard output that - stands for, it calls it that.
TEST_F(StreamsTest, AMessageCallsDashTheStandardOutput)
{
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        GTEST_SKIP() << "no /dev/full here";
    CliLimits full;
    full.standardOutput = "/dev/full";
    const CliOutcome failed = runCli(db({QStringLiteral("export"), QStringLiteral("-")}), full);
    ASSERT_FALSE(failed.crashed) << failed.err.toStdString();
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("标准输出（/dev/full）"))) << failed.err.toStdString();
    EXPECT_FALSE(failed.err.contains(QStringLiteral("/dev/stdout"))) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("已经写出的内容不完整"))) << failed.err.toStdString();
    // The catalogue itself, named by -, is refused naming it so too.
    const CliOutcome onItself
        = runIntoFile(db({QStringLiteral("export"), QStringLiteral("-")}), path("ktz.mdb"), QIODevice::Append);
    EXPECT_EQ(onItself.status, 1);
    EXPECT_TRUE(onItself.err.contains(QStringLiteral("不能导出到 标准输出（%1）").arg(path("ktz.mdb"))))
        << onItself.err.toStdString();
}
