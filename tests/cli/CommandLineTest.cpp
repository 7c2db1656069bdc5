/*
 * Runs korvane-cli and the window program korvane with given arguments and judges them by exit
 * status, stdout, stderr and the files left in a temporary working folder. Status 0 stands for
 * success, 1 for a well-formed command that was refused or failed, 2 for a command line that could
 * not be read. The CLI tests start from a catalogue already filled from the sample, the window
 * tests from an empty folder, and the PostgreSQL test from a server catalogue. A folder listing
 * that shows more than expected means a program made something it should not have.
 */
#include "QtPrinters.h"
#include "app/VersionInfo.h"
#include "catalogue/db/Database.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korvane::testing::CliLimits;
using korvane::testing::CliOutcome;
using korvane::testing::runCli;
using korvane::testing::runProgram;

namespace {

// Must be an absolute path, because the programs run with a temporary folder as their working
// directory and would look for a relative one there.
const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");

// Hidden and system entries count too, so that a stray dot file fails a test as well. QDir sorts
// by name unless told otherwise, which is why tests can compare the result with a literal list in
// alphabetical order.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A usage error: the fault in one line, then how to see the usage, and nothing else.
::testing::AssertionResult isUsageError(const CliOutcome& run, const QString& program, const QString& fault)
{
    // Both placeholders are filled in one call, so a percent sign in the fault is not taken for a
    // placeholder. For korvane-cli and 未知选项 --foo the first line is "korvane-cli: 未知选项 --foo" and
    // the second "korvane-cli --help 查看用法".
    const QString expected = QStringLiteral("%1: %2\n%1 --help 查看用法\n").arg(program, fault);
    if (run.crashed || run.status != 2)
        return ::testing::AssertionFailure() << "status " << run.status << ", stderr: " << run.err.toStdString();
    if (!run.out.isEmpty())
        return ::testing::AssertionFailure() << "stdout: " << run.out.toStdString();
    // An empty fault leaves the wording open. The check of the lines below then still asks for one
    // line of fault and the hint.
    if (!fault.isEmpty() && run.err != expected)
        return ::testing::AssertionFailure() << "stderr: " << run.err.toStdString();
    // The text ends in a newline, which would give a third, empty part if empty parts were kept.
    // With them skipped, a proper usage error is exactly two lines, the hint being lines[1].
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() != 2 || lines[1] != program + QStringLiteral(" --help 查看用法"))
        return ::testing::AssertionFailure() << "stderr: " << run.err.toStdString();
    return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and its own
// freshly imported ktz.mdb, and may change them without disturbing the others.
class CommandLineTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on the
    // catalogue being there. This import doesn't go through run(), so it doesn't have the folder
    // as its working directory and needs the full path from catalogue().
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(runCli({QStringLiteral("--db"), catalogue(), QStringLiteral("import"), sample}).status, 0);
    }
    // Only builds the path: the file need not exist, and the tests use it for missing files and
    // folders too. Names must be Latin-1.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString catalogue() const { return path("ktz.mdb"); }
    // In the test's folder, so that a command that made a catalogue where it should not shows.
    CliOutcome run(const QStringList& arguments) const
    {
        // Relative names such as new.mdb or file:ktz.mdb in the tests are resolved against this
        // folder, which is also the one filesIn() lists afterwards.
        CliLimits limits;
        limits.workingDirectory = m_dir.path();
        return runCli(arguments, limits);
    }

    // Removes the folder with all that the programs left in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

// --version, --help and their short forms print and succeed; --help whatever else is there.
TEST_F(CommandLineTest, VersionAndHelpPrintAndSucceed)
{
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const CliOutcome version = run({QString::fromLatin1(option)});
        EXPECT_EQ(version.status, 0);
        // The version is written out here, in the comparison with the version block below and in
        // the window's test, so a new version number has to be changed in all three places.
        EXPECT_EQ(version.out, QStringLiteral("korvane-cli 0.3.0.57\n"));
        EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
    }
    // The number is the one the program's own version block carries, as the window's status bar
    // shows it.
    EXPECT_EQ(korvane::app::versioninfo::fileVersion(QStringLiteral(KORVANE_CLI)), QStringLiteral("0.3.0.57"));
    // Help has to win over the judging of the command: frobnicate alone is an unknown command with
    // status 2, but with -h it prints the usage and succeeds. It does not win where an option
    // still waits for its value: search --code --help is one of the usage errors in the next test.
    for (const QStringList& arguments : {QStringList {QStringLiteral("--help")}, QStringList {QStringLiteral("-h")},
             QStringList {QStringLiteral("search"), QStringLiteral("--help")},
             QStringList {QStringLiteral("frobnicate"), QStringLiteral("-h")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome help = run(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvane-cli"))) << help.out.toStdString();
        for (const char* named : {"--version", "--db CATALOGUE", "A FILE of - is the standard input", "--  ",
                 "service=NAME", "host=/run/postgresql dbname=parts", "file:ktz.mdb?mode=ro"})
            EXPECT_TRUE(help.out.contains(QString::fromLatin1(named))) << named;
        EXPECT_TRUE(help.err.isEmpty());
    }
    // Only the catalogue from SetUp may be there, so neither the options nor the unknown command
    // created a file.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList {QStringLiteral("ktz.mdb")});
}

// A command line that does not say what to do is one line naming the fault and how to see the
// usage, status 2, and does nothing: no search runs, no catalogue is made.
TEST_F(CommandLineTest, UsageErrorsNameTheFaultInOneLine)
{
    const QString db = catalogue();
    // Never created. Cases that give it as their catalogue would leave none.mdb behind if the
    // command ran in spite of its fault, and the listing at the end would show it.
    const QString none = path("none.mdb");
    struct Case
    {
        QStringList arguments;
        // Without the program's name and the hint line, which isUsageError() puts around it before
        // comparing the whole of stderr.
        QString fault;
    };
    // Several cases fix which fault is told when more than one could be. In search -- --type A the
    // last two are plain names, yet the missing option is reported and not the surplus names.
    // --foo=bar is reported as --foo, without its value. -hv is one unknown option, not -h and -v
    // together. --db as the last argument lacks a value, while --db= has an empty one, and the two
    // have different messages.
    const Case cases[] = {
        {{QStringLiteral("--foo")}, QStringLiteral("未知选项 --foo")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--colour"), QStringLiteral("red")},
            QStringLiteral("未知选项 --colour")},
        {{QStringLiteral("--foo=bar"), QStringLiteral("clear")}, QStringLiteral("未知选项 --foo")},
        {{QStringLiteral("-x"), QStringLiteral("clear")}, QStringLiteral("未知选项 -x")},
        {{QStringLiteral("-hv")}, QStringLiteral("未知选项 -hv")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("--help")},
            QStringLiteral("选项 --code 缺少值（TEXT）：--help 是一个选项；以 - 开头的值写成 --code=--help")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--code")},
            QStringLiteral("选项 --code 缺少值（TEXT）")},
        {{QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("A"), QStringLiteral("--db")},
            QStringLiteral("选项 --db 缺少值（CATALOGUE）")},
        {{QStringLiteral("--db"), QStringLiteral("--list"), QStringLiteral("package")},
            QStringLiteral("选项 --db 缺少值（CATALOGUE）：--list 是一个选项；以 - 开头的值写成 --db=--list")},
        {{QStringLiteral("--db"), db, QStringLiteral("package"), QStringLiteral("--list=yes")},
            QStringLiteral("选项 --list 不接受值")},
        {{QStringLiteral("--db"), QString(), QStringLiteral("clear")},
            QStringLiteral("--db 的值是空的：请给出目录文件或服务器地址")},
        {{QStringLiteral("--db="), QStringLiteral("clear")},
            QStringLiteral("--db 的值是空的：请给出目录文件或服务器地址")},
        {{QStringLiteral("--db"), db, QStringLiteral("--db"), none, QStringLiteral("clear")},
            QStringLiteral("选项 --db 只能给出一次")},
        {{QStringLiteral("--db"), db, QStringLiteral("frobnicate")}, QStringLiteral("未知命令：frobnicate")},
        {{}, QStringLiteral("没有给出命令")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("A"),
             QStringLiteral("--replace")},
            QStringLiteral("search 不接受选项 --replace")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("A"),
             QStringLiteral("--code"), QStringLiteral("B")},
            QStringLiteral("search 只能给出 --type 和 --code 中的一个")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A"),
             QStringLiteral("surplus")},
            QStringLiteral("search 不接受参数，surplus 是多余的")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A"),
             QStringLiteral("--rotated"), QStringLiteral("--similar"), QStringLiteral("extra")},
            QStringLiteral("search 不接受参数，extra 是多余的")},
        {{QStringLiteral("--version"), QStringLiteral("extra")},
            QStringLiteral("--version 不接受参数，extra 是多余的")},
        {{QStringLiteral("-v"), QStringLiteral("--db"), db, QStringLiteral("check")},
            QStringLiteral("--version 不接受参数，check 是多余的")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("A"),
             QStringLiteral("--type"), QStringLiteral("B")},
            QStringLiteral("选项 --type 只能给出一次")},
        {{QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--"), QStringLiteral("--type"),
             QStringLiteral("A")},
            QStringLiteral("search 需要 --type TEXT 或 --code TEXT")},
        {{QStringLiteral("--db"), db, QStringLiteral("export")}, QStringLiteral("export 需要一个文件（FILE）")},
        {{QStringLiteral("--db"), none, QStringLiteral("import"), sample, QStringLiteral("b.ktz")},
            QStringLiteral("import 只接受一个文件（FILE），b.ktz 是多余的")},
        {{QStringLiteral("--db"), db, QStringLiteral("export"), QStringLiteral("-"), QStringLiteral("more.ktz")},
            QStringLiteral("export 只接受一个文件（FILE），more.ktz 是多余的")},
        {{QStringLiteral("show"), sample, sample},
            QStringLiteral("show 只接受一个文件（FILE），%1 是多余的").arg(sample)},
        {{QStringLiteral("--db"), db, QStringLiteral("check"), QStringLiteral("all")},
            QStringLiteral("check 不接受参数，all 是多余的")},
        {{QStringLiteral("copy"), db, none, QStringLiteral("third.mdb")},
            QStringLiteral("copy 只接受来源和目标两个目录（FROM TO），third.mdb 是多余的")},
        {{QStringLiteral("--db"), none, QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"),
             QStringLiteral("-"), QStringLiteral("--outline"), QStringLiteral("-")},
            QStringLiteral("--image 和 --outline 不能都从标准输入（-）读取")},
        {{QStringLiteral("--db"), none, QStringLiteral("package"), QStringLiteral("--list"), QStringLiteral("SOT-23")},
            QStringLiteral("package --list 不接受封装名（NAME）、--image 或 --outline")},
        {{QStringLiteral("--db"), none, QStringLiteral("clear"), QStringLiteral("now")},
            QStringLiteral("clear 不接受参数，now 是多余的")},
        {{QStringLiteral("copy"), db}, QStringLiteral("copy 需要来源和目标两个目录（FROM TO）")},
    };
    // EXPECT lets the remaining cases run after a failure, and the trace tells which arguments
    // failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_TRUE(isUsageError(run(c.arguments), QStringLiteral("korvane-cli"), c.fault));
    }
    // Checked once after all the cases, so a stray file shows that one of them did some work but
    // not which one.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList {QStringLiteral("ktz.mdb")});
}

// Options go before or after the command, take their value after = or as the next argument, and
// end at --, after which an argument that begins with - is a name.
TEST_F(CommandLineTest, OptionsAreReadAsQtReadsThem)
{
    const QString db = catalogue();
    // The reference for the spellings below, which must print the very same text. It is asserted
    // first, since matching a failed search would prove nothing.
    const CliOutcome expected = run(
        {QStringLiteral("--db"), db, QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("BAV99")});
    ASSERT_EQ(expected.status, 0) << expected.err.toStdString();
    // A search without a hit still prints one line, as the --code=-A7 search below shows, so three
    // newlines mean two lines more than an empty result.
    ASSERT_EQ(expected.out.count(QLatin1Char('\n')), 3) << expected.out.toStdString();
    for (const QStringList& arguments : {
             // Between them the three put --db last, join values with = and set an option of
             // search before the word search itself. The command must therefore be found among the
             // arguments and not taken to be the first one.
             QStringList {QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("BAV99"),
                 QStringLiteral("--db"), db},
             QStringList {QStringLiteral("search"), QStringLiteral("--type=BAV99"), QStringLiteral("--db=") + db},
             QStringList {QStringLiteral("--type=BAV99"), QStringLiteral("search"), QStringLiteral("--db"), db},
         }) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome same = run(arguments);
        EXPECT_EQ(same.status, 0) << same.err.toStdString();
        EXPECT_EQ(same.out, expected.out);
    }
    // A value that begins with - is given after =; a search for it finds nothing here.
    const CliOutcome dash = run({QStringLiteral("search"), QStringLiteral("--code=-A7"), QStringLiteral("--db"), db});
    EXPECT_EQ(dash.status, 0) << dash.err.toStdString();
    // The single line is what a search prints even without hits. Status 0 shows that finding
    // nothing is not a failure.
    EXPECT_EQ(dash.out.count(QLatin1Char('\n')), 1);

    // After -- a package may be called -SOT; copy's --replace may stand anywhere before it.
    EXPECT_EQ(run({QStringLiteral("--db"), db, QStringLiteral("package"), QStringLiteral("--"), QStringLiteral("-SOT")})
                  .status,
        0);
    // Needs the package command just above, which stored -SOT with neither image nor outline, so
    // both further columns hold a dash. The entry must be the first of the list.
    EXPECT_TRUE(run({QStringLiteral("package"), QStringLiteral("--list"), QStringLiteral("--db"), db})
                    .out.startsWith(QStringLiteral("-SOT\t-\t-\n")));
    // This first copy creates copy.mdb, so that the second one, with --replace ahead of the
    // command, has an existing target. If it fails, the second would test something else, hence
    // the ASSERT.
    ASSERT_EQ(run({QStringLiteral("copy"), db, path("copy.mdb")}).status, 0);
    const CliOutcome replaced = run({QStringLiteral("--replace"), QStringLiteral("copy"), db, path("copy.mdb")});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
}

// A catalogue in a folder that is not there: the folder is named as missing, not as unwritable.
TEST_F(CommandLineTest, ACatalogueInAMissingFolderSaysTheFolderIsMissing)
{
    // A relative path, an absolute one and a file: URI for the same place must give one and the
    // same message with the full path. From file:nodir/x.mdb the program has to take nodir/x.mdb
    // and put the working folder in front.
    for (const QString& location :
        {QStringLiteral("nodir/x.mdb"), path("nodir/x.mdb"), QStringLiteral("file:nodir/x.mdb")}) {
        SCOPED_TRACE(location.toStdString());
        const CliOutcome made = run({QStringLiteral("--db"), location, QStringLiteral("import"), sample});
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.err, QStringLiteral("korvane-cli: 目录文件 %1 不存在，也无法创建：文件夹 %2 不存在。\n")
                                .arg(path("nodir/x.mdb"), path("nodir")));
    }
    // Neither the missing folder nor a catalogue was made on the way to the error.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList {QStringLiteral("ktz.mdb")});
}

// A file to read that is not there is named as missing, and the catalogue the command would have
// written is not made for nothing.
TEST_F(CommandLineTest, AMissingInputFileMakesNoCatalogue)
{
    struct Case
    {
        QStringList arguments;
        // The whole of stderr, with the program's name. The name given relative on the command
        // line appears here as a full path. For nodir/o.bmp the picture is named as missing, not
        // its folder, unlike the message for a catalogue.
        QString message;
    };
    const Case cases[] = {
        {{QStringLiteral("import"), QStringLiteral("missing.ktz")},
            QStringLiteral("korvane-cli: 交换文件 %1 不存在。\n").arg(path("missing.ktz"))},
        {{QStringLiteral("package"), QStringLiteral("SOT"), QStringLiteral("--image"), QStringLiteral("missing.bmp")},
            QStringLiteral("korvane-cli: 图片文件 %1 不存在。\n").arg(path("missing.bmp"))},
        {{QStringLiteral("package"), QStringLiteral("SOT"), QStringLiteral("--outline=nodir/o.bmp")},
            QStringLiteral("korvane-cli: 图片文件 %1 不存在。\n").arg(path("nodir/o.bmp"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The catalogue is put in front of every case here and does not exist beforehand, so a
        // command that opened it before looking for its input file would leave new.mdb in the
        // folder.
        const CliOutcome failed = run(QStringList {QStringLiteral("--db"), QStringLiteral("new.mdb")} + c.arguments);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, c.message);
        // Listed inside the loop, so that the trace names the case that left a file behind.
        EXPECT_EQ(filesIn(m_dir.path()), QStringList {QStringLiteral("ktz.mdb")});
    }
}

namespace {

// The window's program, in a folder of its own where a window that opened would make its catalogue.
CliOutcome runWindow(const QStringList& arguments, const QString& folder, const QString& platform)
{
    CliLimits limits;
    limits.workingDirectory = folder;
    // Qt picks its platform plugin by this variable. offscreen needs no display, and an unknown
    // name makes a GUI application abort on starting up, which the tests use to show that the
    // window system was never reached.
    limits.environment = {QStringLiteral("QT_QPA_PLATFORM=") + platform};
    // A window or a modal box would wait for ever: the program must end by itself.
    limits.timeoutMs = 120000;
    return runProgram(QStringLiteral(KORVANE_WINDOW), arguments, limits);
}

} // namespace

// korvane --help and --version print and end before any window system is reached: with a
// platform that does not exist they still work, where opening a window would abort.
TEST(WindowCommandLine, HelpAndVersionPrintWithoutAWindow)
{
    // One folder serves all the runs of this test, so the listing at its end speaks for them
    // together.
    QTemporaryDir folder;
    struct Case
    {
        QStringList arguments;
        QString out; // the whole output, or how it begins
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, QStringLiteral("korvane 0.3.0.57\n")},
        {{QStringLiteral("-v")}, QStringLiteral("korvane 0.3.0.57\n")},
        {{QStringLiteral("--help")},
            QStringLiteral("usage: korvane [--desktop] [--db CATALOGUE] [--language LANGUAGE] [FILE.ktz]\n")},
        {{QStringLiteral("-h"), QStringLiteral("--desktop")},
            QStringLiteral("usage: korvane [--desktop] [--db CATALOGUE] [--language LANGUAGE] [FILE.ktz]\n")},
        {{QStringLiteral("--db"), QStringLiteral("shop.mdb"), QStringLiteral("--help")},
            QStringLiteral("usage: korvane [--desktop] [--db CATALOGUE] [--language LANGUAGE] [FILE.ktz]\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome run = runWindow(c.arguments, folder.path(), QStringLiteral("no-such-platform"));
        // Reaching the window system with this platform would abort the program, so a crash here
        // means the options were read too late. The ASSERT ends the test at the first such case.
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // The cases above compare only the beginning of the output. This run looks into the rest of
    // the usage for the options and the forms of a catalogue's address.
    const CliOutcome help = runWindow({QStringLiteral("--help")}, folder.path(), QStringLiteral("no-such-platform"));
    for (const char* named : {"--desktop", "--db CATALOGUE", "--version", "service=NAME", "file:"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(named))) << named;
    // Even the run with --db shop.mdb made no shop.mdb, because --help ended it first.
    EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << filesIn(folder.path()).join(QLatin1Char(' ')).toStdString();
}

// A command line the window cannot read is told on stderr with status 2, not in a modal box
// (which would hold the program), and no window opens: no catalogue is made.
TEST(WindowCommandLine, UsageErrorsGoToStderrWithoutABox)
{
    QTemporaryDir folder;
    struct Case
    {
        QStringList arguments;
        QString fault;
    };
    // Neither a.ktz nor -b.ktz exists, yet the surplus argument is what is told: arguments are
    // counted before a file is opened. Qt's options must be dropped together with their values,
    // with one dash or two and with or without =. Otherwise Fusion or offscreen would be left over
    // and be named in place of the real fault.
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, QStringLiteral("未知选项 --bogus")},
        {{QStringLiteral("--desktopx")}, QStringLiteral("未知选项 --desktopx")},
        {{QStringLiteral("--db")}, QStringLiteral("选项 --db 缺少值（CATALOGUE）")},
        {{QStringLiteral("--db"), QString()}, QStringLiteral("--db 的值是空的：请给出目录文件或服务器地址")},
        {{QStringLiteral("--db"), QStringLiteral("--desktop")},
            QStringLiteral("选项 --db 缺少值（CATALOGUE）：--desktop 是一个选项；以 - 开头的值写成 --db=--desktop")},
        {{QStringLiteral("a.ktz"), QStringLiteral("shop.mdb")},
            QStringLiteral("多余的参数 shop.mdb（只能打开一个交换文件；目录用 --db 给出）")},
        {{QStringLiteral("--desktop"), QStringLiteral("a.ktz"), QStringLiteral("--"), QStringLiteral("-b.ktz")},
            QStringLiteral("多余的参数 -b.ktz（只能打开一个交换文件；目录用 --db 给出）")},
        {{QStringLiteral("-x")}, QStringLiteral("未知选项 -x")},
        {{QStringLiteral("--version"), QStringLiteral("extra")},
            QStringLiteral("--version 不接受参数，extra 是多余的")},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-v"), QStringLiteral("a.ktz")},
            QStringLiteral("--version 不接受参数，a.ktz 是多余的")},
        // Qt's own options are Qt's: what is left is judged.
        {{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--bogus")},
            QStringLiteral("未知选项 --bogus")},
        {{QStringLiteral("--style=Fusion"), QStringLiteral("--platform"), QStringLiteral("offscreen"),
             QStringLiteral("--db")},
            QStringLiteral("选项 --db 缺少值（CATALOGUE）")},
    };
    // Every fault is told before the window system is reached: with a platform that does not exist
    // (a terminal without a display) it is told all the same.
    for (const Case& c : cases) {
        // With offscreen a window could really open, so that run shows the program stops of its
        // own accord. With the unknown platform it could not get that far without aborting.
        for (const QString& platform : {QStringLiteral("offscreen"), QStringLiteral("no-such-platform")}) {
            SCOPED_TRACE((platform + QLatin1Char(' ') + c.arguments.join(QLatin1Char(' '))).toStdString());
            const CliOutcome run = runWindow(c.arguments, folder.path(), platform);
            ASSERT_FALSE(run.crashed) << run.err.toStdString();
            // Qt may say something of its own first (about XDG_RUNTIME_DIR, say); the program's part
            // ends stderr.
            const QString expected = QStringLiteral("korvane: %1\nkorvane --help 查看用法\n").arg(c.fault);
            EXPECT_EQ(run.status, 2) << run.err.toStdString();
            // Only the end is compared, so isUsageError(), which wants nothing else on stderr,
            // would be too strict here.
            EXPECT_TRUE(run.err.endsWith(expected)) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
    }
    // No shop.mdb or other catalogue appeared in any of the runs, on either platform.
    EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << filesIn(folder.path()).join(QLatin1Char(' ')).toStdString();
}

namespace {

// Adds nothing to the fixture but a test suite name of its own. SetUp still provides ktz.mdb with
// the sample in it.
class CatalogueLocationTest : public CommandLineTest
{ };

} // namespace

// A file: URI is read as SQLite reads it: the checks look at the file it names, mode=ro opens it
// for looking things up only, mode=rwc makes it; a name of no lasting file is refused.
TEST_F(CatalogueLocationTest, FileUrisNameTheFileSqliteOpens)
{
    // The catalogue's bytes before any URI is tried, kept for the comparison after the refusals.
    // Should the file not open, this is empty and the comparison fails, since the imported
    // catalogue is not.
    const QByteArray before = [&] {
        QFile file(catalogue());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString readOnly = QStringLiteral("file:ktz.mdb?mode=ro");
    const CliOutcome found = run(
        {QStringLiteral("--db"), readOnly, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("A7")});
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.count(QLatin1Char('\n')), 3) << found.out.toStdString();
    EXPECT_EQ(run({QStringLiteral("--db"), QStringLiteral("file://") + catalogue(), QStringLiteral("check")}).out,
        QStringLiteral("ok\n"));
    // %74 is the letter t and #end is a fragment that SQLite ignores, so this is ktz.mdb once
    // more. A program that took the text literally would find no such file.
    EXPECT_EQ(run({QStringLiteral("--db"), QStringLiteral("file:k%74z.mdb#end"), QStringLiteral("check")}).out,
        QStringLiteral("ok\n"));

    struct Refused
    {
        QStringList arguments;
        // A part of stderr that must occur in it, not the whole message.
        QString reason;
    };
    // immutable=1 makes SQLite open the file read-only, just as mode=ro does. mode=rw writes but
    // never creates, so a missing file is simply missing. The export and copy cases give the same
    // file under different spellings, so the files must be compared and not the texts. SQLite
    // would take a file named ktz.mdb-journal for the catalogue's rollback journal. An in-memory
    // or temporary database would lose the import when the program ends.
    const Refused refused[] = {
        {{QStringLiteral("--db"), readOnly, QStringLiteral("clear")},
            QStringLiteral("目录文件 %1 按地址 %2 以只读方式打开，不能写入。").arg(catalogue(), readOnly)},
        {{QStringLiteral("--db"), QStringLiteral("file:ktz.mdb?immutable=1"), QStringLiteral("import"), sample},
            QStringLiteral("以只读方式打开，不能写入")},
        {{QStringLiteral("--db"), readOnly, QStringLiteral("export"), path("ktz.mdb-journal")},
            QStringLiteral("它是正在使用的目录文件 %1 的日志文件").arg(catalogue())},
        {{QStringLiteral("--db"), readOnly, QStringLiteral("export"), catalogue()},
            QStringLiteral("它就是正在使用的目录文件")},
        {{QStringLiteral("copy"), QStringLiteral("file:ktz.mdb?mode=ro"), catalogue()},
            QStringLiteral("不能把目录复制到它自己")},
        {{QStringLiteral("--db"), QStringLiteral("file:missing.mdb?mode=ro"), QStringLiteral("import"), sample},
            QStringLiteral("目录文件 %1 不存在。").arg(path("missing.mdb"))},
        {{QStringLiteral("--db"), QStringLiteral("file:missing.mdb?mode=rw"), QStringLiteral("import"), sample},
            QStringLiteral("目录文件 %1 不存在。").arg(path("missing.mdb"))},
        {{QStringLiteral("--db"), QStringLiteral(":memory:"), QStringLiteral("import"), sample},
            QStringLiteral(":memory: 不能作为目录文件")},
        {{QStringLiteral("--db"), QStringLiteral("file::memory:"), QStringLiteral("import"), sample},
            QStringLiteral("file::memory: 不能作为目录文件")},
        {{QStringLiteral("--db"), QStringLiteral("file:parts.mdb?mode=memory"), QStringLiteral("import"), sample},
            QStringLiteral("SQLite 的内存数据库")},
        {{QStringLiteral("--db"), QStringLiteral("file:?cache=shared"), QStringLiteral("import"), sample},
            QStringLiteral("临时数据库")},
        {{QStringLiteral("--db"), QStringLiteral("file://bench-2/srv/ktz.mdb"), QStringLiteral("import"), sample},
            QStringLiteral("另一台主机（bench-2）")},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome outcome = run(r.arguments);
        // These command lines are well formed, so the refusal is a failed command with status 1
        // and not a usage error with status 2.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.err.contains(r.reason)) << outcome.err.toStdString();
    }
    // No missing.mdb, no parts.mdb and no journal or export file may have appeared.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList {QStringLiteral("ktz.mdb")});
    QFile after(catalogue());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Covers the lookups as well as the refusals, so it has to stand before any command that may
    // write. Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
    EXPECT_TRUE(after.readAll() == before);

    // mode=rwc makes the file the URI names, and opens it again once it is there.
    const QString made = QStringLiteral("file:made.mdb?mode=rwc");
    // The order matters. The first import makes the file and adds the 119 records of the sample;
    // the second opens the same file, finds them all there and adds none. A mode=rwc that started
    // afresh each time would report 119 twice.
    for (const char* added : {"导入新数据119条\n", "导入新数据0条\n"}) {
        const CliOutcome imported = run({QStringLiteral("--db"), made, QStringLiteral("import"), sample});
        EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
        EXPECT_EQ(imported.out, QString::fromUtf8(added));
    }
    EXPECT_EQ(filesIn(m_dir.path()), (QStringList {QStringLiteral("ktz.mdb"), QStringLiteral("made.mdb")}));
}

namespace {

// The test server's database in libpq's other forms: a keyword/value string and a service.
class ServerFormsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_server, korvane::testing::Engine::PostgreSQL);
        ASSERT_TRUE(m_files.isValid());
    }
    // host=... user=... dbname=... from the URI postgresql:///postgres?host=DIR&user=korvane.
    QString keywordValue() const
    {
        // The part of the URI after ? already consists of key=value pairs, so it is enough to put
        // spaces for the &. With host=DIR&user=korvane the result is dbname=NAME host=DIR
        // user=korvane; libpq does not mind the order. The values are taken as they stand, so they
        // must hold no spaces or percent escapes.
        QString text = QStringLiteral("dbname=%1").arg(m_server.databaseName());
        const QString query = m_server.serverUri().section(QLatin1Char('?'), 1);
        for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
            text += QLatin1Char(' ') + pair;
        return text;
    }

    korvane::testing::FreshCatalogue m_server;
    // Working folder of the programs and home of the service file, so that a file wrongly made
    // from a server's address would show up here.
    QTemporaryDir m_files;
};

} // namespace

// libpq's own forms name a server, never a file of that name.
TEST_F(ServerFormsTest, KeywordValueAndServiceNameTheServerOnPostgreSQL)
{
    EXPECT_TRUE(korvane::db::isServer(QStringLiteral("host=/run/postgresql dbname=parts")));
    EXPECT_TRUE(korvane::db::isServer(QStringLiteral("service=parts")));
    // An equals sign alone does not make a server: this URI has one in its query and is still a
    // file.
    EXPECT_FALSE(korvane::db::isServer(QStringLiteral("file:ktz.mdb?mode=ro")));
    EXPECT_FALSE(korvane::db::isServer(QStringLiteral("ktz.mdb")));

    // In libpq's service file the name in brackets is the service and each setting has a line of
    // its own. The spaces of the keyword string therefore become newlines: [korvane-test], then
    // dbname=NAME, host=DIR and user=korvane.
    QFile services(m_files.filePath(QStringLiteral("pg_service.conf")));
    ASSERT_TRUE(services.open(QIODevice::WriteOnly));
    services.write(QStringLiteral("[korvane-test]\n%1\n")
                       .arg(keywordValue().replace(QLatin1Char(' '), QLatin1Char('\n')))
                       .toUtf8());
    // QFile buffers its writes. Without closing it first, the program started below could read an
    // empty or partial file.
    services.close();
    CliLimits limits;
    limits.workingDirectory = m_files.path();
    // Tells libpq to read the services from this file, so the test does not depend on one set up
    // on the machine.
    limits.environment = {QStringLiteral("PGSERVICEFILE=") + services.fileName()};
    const CliOutcome imported
        = runCli({QStringLiteral("--db"), keywordValue(), QStringLiteral("import"), sample}, limits);
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    // Counted through the fixture's own address for the database, which shows that the keyword
    // string led to that very database. 119 is the number of records in the sample.
    EXPECT_EQ(korvane::testing::countRows(m_server.location()), 119);
    // Finds the rows the import above stored, so both forms must reach the same database. The
    // three lines are what the same search prints on the SQLite catalogue.
    const CliOutcome found = runCli({QStringLiteral("--db"), QStringLiteral("service=korvane-test"),
                                        QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("A7")},
        limits);
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.count(QLatin1Char('\n')), 3) << found.out.toStdString();
    // Nothing was made of either as a file.
    EXPECT_EQ(filesIn(m_files.path()), QStringList {QStringLiteral("pg_service.conf")});
}
