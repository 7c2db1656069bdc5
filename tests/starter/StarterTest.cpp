/*
 * Checks how a launch settles which catalogue it opens, and how a --desktop launch without one
 * makes it from the installed sample components and footprint pictures. The fixture points
 * XDG_DATA_HOME into a temporary folder, the tests call starter::catalogueForLaunch with an
 * argument list and a bin folder, and the helpers then read the resulting file back over a
 * connection of their own. Further tests compare that file with one seeded through the command
 * line, start the built window as a separate process, and judge command lines without a window.
 */
#include "app/starter/Starter.h"

#include "QtPrinters.h"
#include "app/cli/Cli.h"
#include "app/commandline/CommandLine.h"
#include "app/starter/WindowCommandLine.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "core/Error.h"
#include "packages/pictures/Pictures.h"
#include "starter/StarterFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::InstalledLayout;
using korvane::testing::ScopedEnvironment;

namespace {

// Every component row, its columns joined, in the table's order.
QStringList components(const QString& catalogue)
{
    sqlite::Connection connection(catalogue, sqlite::Connection::Mode::OpenExisting);
    db::Statement rows = connection.prepare(QStringLiteral(
        "SELECT E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION FROM Component ORDER BY E_TYPE, E_MARKING"));
    QStringList all;
    while (rows.step()) {
        QStringList values;
        // A null column becomes \N, so it stays distinct from an empty text when two catalogues
        // are compared.
        for (int i = 0; i < rows.columnCount(); ++i)
            values << (rows.isNull(i) ? QStringLiteral("\\N") : rows.text(i));
        all << values.join(QLatin1Char('\t'));
    }
    return all;
}

// The defaulted comparison lets EXPECT_EQ compare whole maps of packages byte for byte. QByteArray
// holds a null and an empty array equal, so a null outline matches an empty one.
struct StoredPackage
{
    QByteArray image;
    QByteArray outline;
    bool operator==(const StoredPackage&) const = default;
};

// The packages by name. The map is ordered by its key, so the query needs no ORDER BY; its size
// counts distinct names.
QMap<QString, StoredPackage> packages(const QString& catalogue)
{
    sqlite::Connection connection(catalogue, sqlite::Connection::Mode::OpenExisting);
    db::Statement rows = connection.prepare(QStringLiteral("SELECT PACKAGE, IMAGE, OUTLINE FROM Package"));
    QMap<QString, StoredPackage> all;
    while (rows.step())
        all.insert(rows.text(0), {rows.blob(1), rows.blob(2)});
    return all;
}

// Counts line ends and takes one off for the heading line: 4 line ends give 3 components. The last
// row must therefore end in a newline too.
int sampleRowCount()
{
    QFile tsv(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv"));
    EXPECT_TRUE(tsv.open(QIODevice::ReadOnly));
    return int(tsv.readAll().count('\n')) - 1;
}

// Hidden and system entries are listed as well, so that a leftover dot file or dangling link shows
// up. A folder that does not exist gives an empty list, which the failed seedings rely on.
QStringList leftIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const QStringList desktopLaunch {QStringLiteral("korvane"), QStringLiteral("--desktop")};

class StarterTest : public ::testing::Test
{
protected:
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    QString desktopCatalogue() const { return dataHome() + QStringLiteral("/korvane/ktz.mdb"); }

    // The order of these members matters: m_xdg is initialised through dataHome(), which reads
    // m_home, so m_home has to be declared before it.
    InstalledLayout m_installed;
    QTemporaryDir m_home;
    ScopedEnvironment m_xdg {"XDG_DATA_HOME", dataHome().toUtf8()};
};

} // namespace

TEST_F(StarterTest, DesktopLaunchMakesTheCatalogueInTheDataHomeFromTheStarterData)
{
    // The data folder itself is not there yet, so the launch has to make the whole path and not
    // just the file.
    ASSERT_FALSE(QFileInfo::exists(dataHome()));
    EXPECT_EQ(starter::catalogueForLaunch(desktopLaunch, m_installed.binFolder()), desktopCatalogue());

    EXPECT_EQ(components(desktopCatalogue()).size(), sampleRowCount());
    const QMap<QString, StoredPackage> stored = packages(desktopCatalogue());
    const QStringList footprints
        = QDir(m_installed.footprintFolder()).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    // With equal counts here and each footprint's name found below, the catalogue can hold no
    // package beyond the shipped ones. The check is fatal because the loop means little without
    // it.
    ASSERT_EQ(stored.size(), footprints.size());
    for (const QString& file : footprints) {
        SCOPED_TRACE(file.toStdString());
        // Only the last suffix is cut off: SOT-89.bmp gives SOT-89, and a name with a dot inside
        // would keep its first part.
        const QString name = QFileInfo(file).completeBaseName();
        // Fatal, because reading a missing name from the const map gives an empty package, and the
        // checks below would then fail with a misleading message.
        ASSERT_TRUE(stored.contains(name));
        EXPECT_TRUE(stored[name].image.startsWith("BM"));
        // Compares the decoded pictures rather than the bytes, so the stored form may differ from
        // the file as long as it shows the same picture.
        EXPECT_EQ(pictures::decodeStoredBitmap(stored[name].image),
            pictures::loadPictureFile(m_installed.footprintFolder() + QLatin1Char('/') + file));
        EXPECT_TRUE(stored[name].outline.isEmpty());
    }
    // Nothing of the making is left beside it.
    EXPECT_EQ(leftIn(dataHome() + QStringLiteral("/korvane")), QStringList {QStringLiteral("ktz.mdb")});
}

TEST_F(StarterTest, LaterLaunchesKeepTheCatalogueAsItIs)
{
    const QString catalogue = starter::catalogueForLaunch(desktopLaunch, m_installed.binFolder());
    {
        // Leaves a mark that a second seeding would wipe out: with one row kept, any sample rows
        // put back would change the list. The inner scope closes this connection before the
        // catalogue is read again.
        sqlite::Connection connection(catalogue, sqlite::Connection::Mode::OpenExisting);
        connection.execute("DELETE FROM Component WHERE E_TYPE <> 'BAV99'");
    }
    const QStringList kept = components(catalogue);
    // Makes sure that the mark was really left; with no BAV99 among the samples, the comparison at
    // the end would compare two empty lists.
    ASSERT_EQ(kept.size(), 1);
    // Even without the starter data the catalogue that is there opens as it is.
    QDir(m_installed.path(QStringLiteral("share"))).removeRecursively();
    EXPECT_EQ(starter::catalogueForLaunch(desktopLaunch, m_installed.binFolder()), catalogue);
    EXPECT_EQ(components(catalogue), kept);
}

TEST_F(StarterTest, DataHomeFallsBackToLocalShareInTheHomeFolder)
{
    // HOME has to lead into the temporary folder before the launch, or the test would write to the
    // home folder of whoever runs it.
    const ScopedEnvironment home("HOME", m_home.path().toUtf8());
    // The fixture has already set XDG_DATA_HOME, and the fallback is reached only once it is taken
    // away again.
    const ScopedEnvironment noXdg("XDG_DATA_HOME", std::nullopt);
    const QString expected = m_home.filePath(QStringLiteral(".local/share/korvane/ktz.mdb"));
    EXPECT_EQ(starter::catalogueForLaunch(desktopLaunch, m_installed.binFolder()), expected);
    EXPECT_EQ(components(expected).size(), sampleRowCount());
}

TEST_F(StarterTest, ShellLaunchUsesTheCurrentDirectoryAndMakesNothing)
{
    // The expected name is relative, with no folder put before it, so it is resolved against the
    // current directory when opened.
    EXPECT_EQ(
        starter::catalogueForLaunch({QStringLiteral("korvane")}, m_installed.binFolder()), QStringLiteral("ktz.mdb"));
    // An option that only begins like --desktop is no --desktop: it is not an option at all.
    EXPECT_THROW(
        starter::catalogueForLaunch({QStringLiteral("korvane"), QStringLiteral("--desktopx")}, m_installed.binFolder()),
        commandline::UsageError);
    EXPECT_FALSE(QFileInfo::exists(dataHome()));
}

// A catalogue named on the command line, then in KORVANE_DB, wins over where the program keeps its
// own; nothing is made for either.
TEST_F(StarterTest, NamedCatalogueWinsOverTheDesktopsOwn)
{
    const QString server = QStringLiteral("postgresql://bench-1/korvane");
    struct Case
    {
        QStringList arguments;
        // std::nullopt stands for no variable at all, an empty value for one that is set to
        // nothing; the cases expect both to lead to the default.
        std::optional<QByteArray> environment;
        QString expected;
    };
    // Taken together the cases fix the order: --db beats KORVANE_DB, as the second shows with
    // other.mdb losing to the server; KORVANE_DB beats --desktop, as the third shows; and an empty
    // KORVANE_DB counts as none, so the plain launch gets ktz.mdb.
    const Case cases[] = {
        {{QStringLiteral("korvane"), QStringLiteral("--db"), QStringLiteral("/data/shop.mdb")}, std::nullopt,
            QStringLiteral("/data/shop.mdb")},
        {{QStringLiteral("korvane"), QStringLiteral("--desktop"), QStringLiteral("--db"), server},
            QByteArray("other.mdb"), server},
        {desktopLaunch, server.toUtf8(), server},
        {{QStringLiteral("korvane")}, QByteArray("shop.mdb"), QStringLiteral("shop.mdb")},
        {{QStringLiteral("korvane")}, QByteArray(""), QStringLiteral("ktz.mdb")},
        // The exchange file the desktop opens the program with is no catalogue.
        {{QStringLiteral("korvane"), QStringLiteral("--db"), QStringLiteral("/data/shop.mdb"),
             QStringLiteral("parts.ktz")},
            std::nullopt, QStringLiteral("/data/shop.mdb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // Set anew for each case, also when the case has no value, so that a KORVANE_DB in the
        // environment of the test run cannot decide the outcome.
        const ScopedEnvironment named("KORVANE_DB", c.environment);
        EXPECT_EQ(starter::catalogueForLaunch(c.arguments, m_installed.binFolder()), c.expected);
    }
    EXPECT_FALSE(QFileInfo::exists(dataHome()));
    EXPECT_THROW(
        starter::catalogueForLaunch({QStringLiteral("korvane"), QStringLiteral("--db")}, m_installed.binFolder()),
        commandline::UsageError);
    // After the bare -- an argument is a file even when it starts with a dash, so -a.ktz is taken
    // as the exchange file and not as an unknown option.
    EXPECT_EQ(starter::parseWindowCommandLine({QStringLiteral("korvane"), QStringLiteral("--desktop"),
                                                  QStringLiteral("--"), QStringLiteral("-a.ktz")})
                  .file,
        QStringLiteral("-a.ktz"));
}

// A seeding that fails says which file and why, and leaves no catalogue, whole or half made.
TEST_F(StarterTest, FailedSeedingLeavesNoCatalogue)
{
    // Creates the file or replaces its whole content. It serves both to spoil installed files and
    // to put a plain file where the data folder should go.
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    const QString sample = QStringLiteral("share/korvane/samples/sample.ktz");
    const QString footprints = QStringLiteral("share/korvane/footprints");
    const struct
    {
        const char* what;
        // Gets the layout made for the case at hand, not the fixture's m_installed, so one case's
        // damage does not reach the next.
        std::function<void(const InstalledLayout&)> damage;
        // The words expected just before the file's path. Left empty, only the path is looked for,
        // since the wording then comes from whatever read the file.
        QString reason;
        QString file; // in the installed layout, named after the reason
    } cases[] = {
        {"sample missing", [&](const InstalledLayout& l) { QFile::remove(l.sampleFile()); },
            QStringLiteral("找不到示例器件文件 "), sample},
        {"sample not an exchange file", [&](const InstalledLayout& l) { write(l.sampleFile(), "TYPE\tMARKING\n"); }, {},
            sample},
        {"sample cut short",
            [&](const InstalledLayout& l) {
                // Half of the file keeps a sound beginning, so the fault appears only after
                // reading has started, when components may already have been taken in.
                QFile file(l.sampleFile());
                file.resize(file.size() / 2);
            },
            {}, sample},
        {"footprints missing", [&](const InstalledLayout& l) { QDir(l.footprintFolder()).removeRecursively(); },
            QStringLiteral("找不到封装图片文件夹 "), footprints},
        {"a footprint that is no picture",
            [&](const InstalledLayout& l) {
                // The content begins with BM as a real bitmap does, so a look at the first two
                // bytes is not enough to refuse it; the picture has to be decoded.
                write(l.footprintFolder() + QStringLiteral("/SOT-89.bmp"), "BM not really");
            },
            QStringLiteral("封装图片 "), footprints + QStringLiteral("/SOT-89.bmp")},
        {"data folder blocked by a file", [&](const InstalledLayout&) { write(dataHome(), "in the way"); },
            QStringLiteral("无法创建文件夹"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const InstalledLayout installed;
        // The data home may be a folder or, after the blocking case, a plain file. Each of these
        // two calls clears one kind and does nothing useful for the other, so both are needed
        // whatever the order of the cases.
        QDir(dataHome()).removeRecursively();
        QFile::remove(dataHome());
        c.damage(installed);
        // Joined into one text, so the message must give the path directly after the reason: for
        // the missing sample, the reason's words followed by the full path of sample.ktz in this
        // layout.
        const QString reason = c.reason + (c.file.isEmpty() ? QString() : installed.path(c.file));
        try {
            starter::catalogueForLaunch(desktopLaunch, installed.binFolder());
            // Reached only when the launch did not throw. It is not fatal, so the checks on what
            // was left behind still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(desktopCatalogue())) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(reason)) << error.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(desktopCatalogue()));
        // Holds whether the folder was made and emptied again or was never made, as when a file
        // blocks the data home.
        EXPECT_EQ(leftIn(dataHome() + QStringLiteral("/korvane")), QStringList {});
    }
}

// The window's first launch seeds the same catalogue as the set-up script does through the command line.
TEST_F(StarterTest, CatalogueIsTheOneTheCommandLineSeeds)
{
    const QString byCli = m_home.filePath(QStringLiteral("cli.mdb"));
    // Takes both the output and the errors of the commands, which keeps them out of the test's own
    // log; the file vanishes when it is closed.
    std::FILE* out = std::tmpfile();
    const QStringList db {QStringLiteral("--db"), byCli};
    ASSERT_EQ(cli::run(db + QStringList {QStringLiteral("import"), m_installed.sampleFile()}, out, out), 0);
    const QDir footprints(m_installed.footprintFolder());
    // One command for each picture, named after its file without the suffix, which is the name the
    // window's seeding is expected to give it.
    for (const QFileInfo& picture : footprints.entryInfoList({QStringLiteral("*.bmp")}, QDir::Files))
        ASSERT_EQ(cli::run(db
                               + QStringList {QStringLiteral("package"), picture.completeBaseName(),
                                   QStringLiteral("--image"), picture.filePath()},
                      out, out),
            0);
    std::fclose(out);

    const QString byWindow = starter::catalogueForLaunch(desktopLaunch, m_installed.binFolder());
    EXPECT_EQ(components(byWindow), components(byCli));
    // Unlike the comparison of decoded pictures above, this one asks for the same stored bytes
    // from both ways of seeding.
    EXPECT_EQ(packages(byWindow), packages(byCli));
}

TEST(Starter, InstalledDataIsInShareBesideTheBinFolder)
{
    // Only paths are compared, so nothing has to be installed there: the last folder, bin, gives
    // way to share/korvane.
    const starter::StarterData data = starter::installedStarterData(QStringLiteral("/opt/korvane/bin"));
    EXPECT_EQ(data.sampleFile, QStringLiteral("/opt/korvane/share/korvane/samples/sample.ktz"));
    EXPECT_EQ(data.footprintFolder, QStringLiteral("/opt/korvane/share/korvane/footprints"));
}

// The window as built, started from the build tree with --desktop as the desktop entry starts an
// installed one, seeds its catalogue in the data folder from the starter data there.
TEST(BuildTreeTest, TheBuiltWindowSeedsItsDesktopCatalogue)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Keeps the window away from the settings of the user who runs the test.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // KORVANE_DB wins over --desktop, so an inherited value would send the window to another
    // catalogue.
    environment.remove(QStringLiteral("KORVANE_DB"));
    QProcess window;
    window.setProcessEnvironment(environment);
    // A window that wrongly used the current directory would leave its ktz.mdb here, where the
    // last check looks for it.
    window.setWorkingDirectory(home.path());
    window.start(QStringLiteral(KORVANE_WINDOW), {QStringLiteral("--desktop")});
    ASSERT_TRUE(window.waitForStarted(60000)) << window.errorString().toStdString();
    // The catalogue is renamed into place once complete; a window that could not make it shows a
    // box and waits, and is ended when the wait is given up.
    const QString catalogue = home.filePath(QStringLiteral("data/korvane/ktz.mdb"));
    QDeadlineTimer givenUp(120000);
    // Ends on whichever comes first: the catalogue appears, the window exits, or 120 seconds pass.
    // waitForFinished serves as the pause of 20 ms between looks and returns early when the window
    // ends.
    while (window.state() == QProcess::Running && !QFileInfo::exists(catalogue) && !givenUp.hasExpired())
        window.waitForFinished(20);
    // Noted before terminate(), after which the state no longer tells whether the window had ended
    // by itself.
    const bool running = window.state() == QProcess::Running;
    window.terminate();
    // The window gets 30 seconds to close on request before it is killed. Either way it has ended
    // before the catalogue is read and the temporary folder removed.
    if (!window.waitForFinished(30000)) {
        window.kill();
        window.waitForFinished();
    }
    ASSERT_TRUE(running) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(catalogue)) << "no catalogue made";
    EXPECT_EQ(components(catalogue).size(), sampleRowCount());
    EXPECT_EQ(packages(catalogue).size(), QDir(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp"))
                                              .entryList({QStringLiteral("*.bmp")}, QDir::Files)
                                              .size());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("ktz.mdb")))) << "the current directory is left alone";
}

// Before the window system is reached the whole command line is judged, files and short options
// too, passing over only Qt's own options (with one dash or two, their values with them).
TEST(WindowCommandLineTest, AllButQtsOwnOptionsIsJudgedBeforeTheWindowSystem)
{
    struct Case
    {
        QStringList arguments; // after the program's name
        QString fault; // empty: none
    };
    // The second case shows why the values of Qt's options must be known: x.ktz belongs to
    // --qwindowtitle, which leaves a.ktz as the only file. Were -reverse thought to take a value,
    // it would swallow --qwindowtitle, and x.ktz and a.ktz would count as two files. A lone dash
    // counts as a file as well, so it is one too many after a.ktz.
    const Case cases[] = {
        {{QStringLiteral("a.ktz")}, {}},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"), QStringLiteral("Fusion"),
             QStringLiteral("-reverse"), QStringLiteral("--qwindowtitle"), QStringLiteral("x.ktz"),
             QStringLiteral("a.ktz")},
            {}},
        {{QStringLiteral("--style=Fusion"), QStringLiteral("--"), QStringLiteral("-a.ktz")}, {}},
        {{QStringLiteral("a.ktz"), QStringLiteral("b.ktz")},
            QStringLiteral("多余的参数 b.ktz（只能打开一个交换文件；目录用 --db 给出）")},
        {{QStringLiteral("a.ktz"), QStringLiteral("--"), QStringLiteral("-b.ktz")},
            QStringLiteral("多余的参数 -b.ktz（只能打开一个交换文件；目录用 --db 给出）")},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("a.ktz"), QStringLiteral("-")},
            QStringLiteral("多余的参数 -（只能打开一个交换文件；目录用 --db 给出）")},
        {{QStringLiteral("-x")}, QStringLiteral("未知选项 -x")},
        {{QStringLiteral("-version")}, QStringLiteral("未知选项 -version")},
        {{QStringLiteral("--version"), QStringLiteral("a.ktz")},
            QStringLiteral("--version 不接受参数，a.ktz 是多余的")},
        {{QStringLiteral("--db"), QStringLiteral("shop.mdb"), QStringLiteral("a.ktz")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        try {
            // The program's name goes first, as in a real argument list, since the cases leave it
            // out.
            starter::judgeBeforeTheWindowSystem(QStringList {QStringLiteral("korvane")} + c.arguments);
            EXPECT_TRUE(c.fault.isEmpty()) << "no fault found";
        } catch (const commandline::UsageError& error) {
            // Also catches a fault where none is expected: the message is then compared with an
            // empty text and the case fails.
            EXPECT_EQ(error.message(), c.fault);
        }
    }
}
