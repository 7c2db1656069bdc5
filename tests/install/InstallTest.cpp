#include "Fixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What run() hands back: the caller judges the status, since a program that ends with an error
// code is no failure to run() itself.
struct Finished
{
    // Stays -1 when the program did not start or did not end in time, so a check for status 0
    // fails in those cases too.
    int status = -1;
    QString out;
    QString err;
};

// Runs a program to its end; a program that cannot start or does not end in time fails the test.
Finished run(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // An empty folder, the default, leaves the program in the current folder of the test process.
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Finished result;
    // Both limits are in milliseconds: one minute to start and ten minutes to end, long enough for
    // cpack or a nested wait such as the 300 seconds in the window class script.
    if (!process.waitForStarted(60000) || !process.waitForFinished(600000)) {
        // ADD_FAILURE records the failure and goes on. The ASSERT macros return nothing, so they
        // cannot be used in a function that returns a value; the caller still gets a result and
        // must check its status.
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << process.errorString().toStdString();
        process.kill();
        // kill() only sends the signal; waiting here lets the process end before the QProcess is
        // destroyed on return.
        process.waitForFinished();
        return result;
    }
    // After a crash the exit code means nothing, so a crash is mapped to the same -1 as a program
    // that never ran.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // QProcess collects both streams while it waits, so a program with much output does not block
    // on a full pipe before it is read here.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Unlike KORVANE_NEED_TOOL this never skips: an empty path records a failure at once. The empty
// string is still returned, and run() then adds a second failure because there is nothing to
// start.
QString programOrFailure(const char* path, const char* package)
{
    if (!*path)
        ADD_FAILURE() << "a tool of the Debian package " << package << " is missing: ./scripts/setup.sh installs it";
    return QString::fromUtf8(path);
}

// A file that cannot be opened records a non-fatal failure and gives an empty array, so callers
// that index into the result must check its size first.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Debian compresses documentation as gzip -9n does: at most, with no name and no time that would
// make two builds of the same files differ.
void expectCompressedAsDebianWants(const QString& path)
{
    // Names the file in each failure below, as the same checks run for several pages and for the
    // changelog.
    SCOPED_TRACE(path.toStdString());
    // A gzip file begins with ten fixed bytes: two of identification, the method, the flags, four
    // of time, the extra flags and the system.
    const QByteArray header = contentOf(path).left(10);
    // Must be fatal, because the checks below index up to byte 8. It leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(header.size(), 10);
    // 1f 8b identifies gzip and 08 is the deflate method.
    EXPECT_EQ(header.left(3), QByteArray("\x1f\x8b\x08", 3)) << "not gzip";
    // Each optional part, such as a stored name or comment, has a bit in this byte, so zero rules
    // all of them out at once.
    EXPECT_EQ(header.at(3), 0) << "a name or comment is stored";
    // Bytes 4 to 7 are the modification time, and zero stands for no time.
    EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << "a time is stored";
    // The value 2 in the extra flags says that the compressor used its slowest, strongest setting;
    // a file packed at the default level does not carry it.
    EXPECT_EQ(header.at(8), 2) << "not compressed at most";
}

// Leaves the decompression to the gzip tool, which also verifies the checksum: a damaged file ends
// with a status other than 0 and is reported here.
QString uncompressed(const QString& path)
{
    const Finished gzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    EXPECT_EQ(gzip.status, 0) << path.toStdString() << ": " << gzip.err.toStdString();
    return gzip.out;
}

// The commands korvane-cli offers; its manual page and its completion name each of them.
const QStringList cliCommands {QStringLiteral("import"), QStringLiteral("export"), QStringLiteral("search"),
    QStringLiteral("clear"), QStringLiteral("show"), QStringLiteral("package"), QStringLiteral("check"),
    QStringLiteral("copy")};

// Names the desktop entry, the metainfo, the MIME package and the icons alike, so a change of the
// id moves all of these files together.
const QString appId = QStringLiteral(KORVANE_APP_ID);
// The picture module korvane-cli loads, below the prefix.
const QString pictureModule = QStringLiteral(KORVANE_INSTALLED_PICTURE_MODULE);
// The type of the exchange files, which the installation declares and the desktop entry opens.
const QString exchangeType = QStringLiteral("application/x-korvane-ktz");

// In a test body: a packager's tool that is missing skips the test, or fails it in a build that
// requires everything the tests read (CI).
#define KORVANE_NEED_TOOL(path, package)                                                                               \
    do {                                                                                                               \
        if (!*(path)) {                                                                                                \
            const std::string missing                                                                                  \
                = std::string("the Debian package ") + (package) + " is missing: ./scripts/setup.sh test installs it"; \
            if (KORVANE_FIXTURES_REQUIRED)                                                                             \
                GTEST_FAIL() << missing;                                                                               \
            else                                                                                                       \
                GTEST_SKIP() << missing;                                                                               \
        }                                                                                                              \
    } while (false)

// The keys of a group of a desktop entry, the main one unless another is named.
QMap<QString, QString> desktopEntry(const QString& path, const QString& group = QStringLiteral("Desktop Entry"))
{
    // A key that occurs twice in the group keeps its last value, as insert() replaces.
    QMap<QString, QString> keys;
    // True while the lines belong to the group asked for, whichever that is. It starts false, so
    // anything before the first group is ignored.
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'))) {
        // Each group head decides anew, so reading stops at the next group and would resume if the
        // same group came again. Otherwise the line is cut at its first '=' alone: "Exec=a --b=c"
        // gives the key "Exec" and the value "a --b=c". Localised keys keep their suffix, as in
        // "Name[zh_CN]".
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == u'[' + group + u']';
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The names come sorted by name, QDir's default, so the list can be compared directly with that of
// an installed folder.
QStringList shippedFootprints()
{
    return QDir(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp"))
        .entryList({QStringLiteral("*.bmp")}, QDir::Files);
}

int sampleRows()
{
    // Counts line ends and takes one off for the heading, so the file has to end with a newline: a
    // heading and three rows make 4 line ends and give 3.
    return int(contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv")).count('\n')) - 1;
}

// What any installation holds below its prefix, wherever the prefix is.
void expectInstallation(const QString& prefix)
{
    // The execute permission is checked as well, since a program copied without it would be
    // present and still useless.
    for (const char* program : {"bin/korvane", "bin/korvane-cli"}) {
        const QFileInfo info(prefix + QLatin1Char('/') + QLatin1String(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    EXPECT_TRUE(QFileInfo(prefix + QLatin1Char('/') + pictureModule).isFile()) << pictureModule.toStdString();
    // Compared byte by byte with the source, so a sample converted or truncated on the way is
    // noticed.
    EXPECT_EQ(contentOf(prefix + QStringLiteral("/share/korvane/samples/sample.ktz")),
        contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")));
    const QString footprints = prefix + QStringLiteral("/share/korvane/footprints/");
    // No name filter on the installed side, unlike in shippedFootprints(): a stray file of another
    // kind fails the comparison as much as a missing picture.
    EXPECT_EQ(QDir(footprints).entryList(QDir::Files), shippedFootprints());
    // The lists of names agree by now or have been reported; this compares the contents behind
    // them.
    for (const QString& name : shippedFootprints())
        EXPECT_EQ(contentOf(footprints + name),
            contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/") + name))
            << name.toStdString();

    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/applications/%1.desktop").arg(appId)));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(appId)));
    // Looks for the declaration of the type inside the file, since a MIME package that declares
    // some other type would install just as well.
    EXPECT_TRUE(contentOf(prefix + QStringLiteral("/share/mime/packages/%1.xml").arg(appId))
                    .contains("<mime-type type=\"" + exchangeType.toUtf8() + "\">"));
    const QByteArray svg = contentOf(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg").arg(appId));
    EXPECT_TRUE(svg.contains("<svg")) << "no scalable icon";
    // The build passes the sizes as one text separated by spaces; repeated spaces leave no empty
    // entry.
    const QStringList sizes = QStringLiteral(KORVANE_ICON_SIZES).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without this an empty list of sizes would make the loop below pass without looking at one
    // icon.
    EXPECT_GE(sizes.size(), 4);
    for (const QString& size : sizes) {
        SCOPED_TRACE(size.toStdString());
        // %1 is replaced at both places, so size 48 reads hicolor/48x48/apps/ and then the
        // application's id.
        const QImage png(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(size, appId));
        // Fatal, as there are no pixels to sample in an image that did not load. It ends this
        // helper, so the remaining sizes are not looked at.
        ASSERT_FALSE(png.isNull());
        // The folder name is a promise to the icon theme; a picture of another size in it would be
        // scaled wrongly.
        EXPECT_EQ(png.size(), QSize(size.toInt(), size.toInt()));
        EXPECT_TRUE(png.hasAlphaChannel());
        // A dark body with a light marking across the middle; the corners stay clear.
        EXPECT_LT(png.pixelColor(png.width() / 2, png.height() * 34 / 100).lightness(), 96);
        // Lightness runs from 0 to 255. In an icon of 48 pixels the dark sample is taken at column
        // 24, row 48 * 34 / 100 = 16, and the light one at column 24, row 24. The wide gap between
        // the limits 96 and 160 leaves room for smoothing at small sizes.
        EXPECT_GT(png.pixelColor(png.width() / 2, png.height() / 2).lightness(), 160);
        // A corner that is not fully transparent would show as a square behind the icon.
        EXPECT_EQ(png.pixelColor(0, 0).alpha(), 0);
    }
}

// The installed korvane-cli stores a picture of the installed footprints in a new catalogue in folder,
// through its installed picture module.
void expectCommandLineStoresAPicture(const QString& prefix, const QString& folder)
{
    // Runs the installed program with installed pictures, so that nothing from the source tree
    // takes part.
    const QString cli = prefix + QStringLiteral("/bin/korvane-cli");
    // A name of its own keeps this catalogue apart from the ktz.mdb that a calling test may hold
    // in the same folder.
    const QString catalogue = folder + QStringLiteral("/pictures.mdb");
    const Finished stored
        = run(cli, {QStringLiteral("--db"), catalogue, QStringLiteral("package"), QStringLiteral("SOT-23"),
                       QStringLiteral("--image"), prefix + QStringLiteral("/share/korvane/footprints/SOT-23.bmp"),
                       QStringLiteral("--outline"), prefix + QStringLiteral("/share/korvane/footprints/SOT-89.bmp")});
    // Fatal, since listing a catalogue into which nothing was stored would only repeat the same
    // failure less clearly.
    ASSERT_EQ(stored.status, 0) << stored.err.toStdString();
    const Finished list
        = run(cli, {QStringLiteral("--db"), catalogue, QStringLiteral("package"), QStringLiteral("--list")});
    // The whole output is compared: exactly one package, with both of its pictures present. A
    // picture that is absent would show as "-" in its column.
    EXPECT_EQ(list.out, QStringLiteral("SOT-23\tIMAGE\tOUTLINE\n")) << list.err.toStdString();
}

// Installs the build tree into a temporary prefix; install_manifest.txt in the build tree is
// written by each install, so the cases of this program take turns (RESOURCE_LOCK).
class InstallTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on a complete
    // installation.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // --prefix replaces the prefix the build was configured with, which lets the test install
        // without touching system folders.
        const Finished install = run(QStringLiteral(KORVANE_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(KORVANE_BINARY_DIR), QStringLiteral("--prefix"), prefix()});
        ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();
    }
    // The folder is made by the installation itself, not by this method.
    QString prefix() const { return m_dir.filePath(QStringLiteral("prefix")); }

    // Removed with its contents when the fixture is destroyed after each test; tests also put
    // their own files here, beside the prefix.
    QTemporaryDir m_dir;
};

// The package built by cpack, opened into a temporary root.
class PackageTest : public ::testing::Test
{
protected:
    // Builds the package, finds it and unpacks it, in that order; each step is fatal because the
    // next one needs its result.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Given to cpack with -B, so the package and its working files land here and not in the
        // build tree.
        const QString output = m_dir.filePath(QStringLiteral("package"));
        const Finished cpack = run(QStringLiteral(KORVANE_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                QStringLiteral(KORVANE_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), output});
        ASSERT_EQ(cpack.status, 0) << cpack.out.toStdString() << cpack.err.toStdString();
        // The name of the package depends on version and architecture, so it is searched for and
        // not composed.
        const QStringList packages = QDir(output).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one: with two packages it would be unclear which one the tests examine, and with
        // none front() would be invalid.
        ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
        m_package = output + QLatin1Char('/') + packages.front();
        // -x copies out the files alone. It runs no maintainer script and registers nothing with
        // dpkg, so no root rights are needed.
        const Finished unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, root()});
        ASSERT_EQ(unpack.status, 0) << unpack.err.toStdString();
    }
    // Stands for the file system's root: what the package puts in /usr lies in root()/usr.
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // A place for the test's own files in the temporary folder, beside root() and not below it.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    // The .deb file itself, for the checks that read its control fields or pass it to lintian.
    QString m_package;
};

} // namespace

TEST_F(InstallTest, PutsTheProgramsTheStarterDataTheEntryAndTheIconsInPlace)
{
    expectInstallation(prefix());
}

// The programs link nothing from the build tree: no search path into it, and they run from the prefix.
TEST_F(InstallTest, InstalledProgramsNeedNothingFromTheBuildTree)
{
    // The picture module is loaded at run time and not linked by korvane-cli, so it has to be
    // inspected on its own.
    for (const QString& program : {QStringLiteral("bin/korvane"), QStringLiteral("bin/korvane-cli"), pictureModule}) {
        SCOPED_TRACE(program.toStdString());
        const QString installed = prefix() + QLatin1Char('/') + program;
        // The dynamic section holds the library search paths and the names of the needed
        // libraries, the places where a path of the build machine would remain.
        const Finished dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), installed});
        ASSERT_EQ(dynamic.status, 0) << dynamic.err.toStdString();
        EXPECT_FALSE(dynamic.out.contains(QStringLiteral(KORVANE_BINARY_DIR))) << dynamic.out.toStdString();
        EXPECT_FALSE(dynamic.out.contains(QStringLiteral(KORVANE_SOURCE_DIR))) << dynamic.out.toStdString();
    }
    // Starting the program shows that its libraries are found from the prefix; --help needs no
    // catalogue for it.
    const Finished help = run(prefix() + QStringLiteral("/bin/korvane-cli"), {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvane-cli"))) << help.out.toStdString();
    // Goes beyond starting: this makes korvane-cli load the picture module from its installed
    // place.
    expectCommandLineStoresAPicture(prefix(), m_dir.path());
}

// An installation for use is registered where it is made: the desktop's caches in its share
// folder know the type of exchange files and the entry that opens them, with no step by hand.
TEST_F(InstallTest, RegistersTheTypeAndTheEntryInItsShareFolder)
{
    programOrFailure(KORVANE_UPDATE_MIME_DATABASE, "shared-mime-info");
    programOrFailure(KORVANE_UPDATE_DESKTOP_DATABASE, "desktop-file-utils");
    const QString share = prefix() + QStringLiteral("/share");
    EXPECT_TRUE(contentOf(share + QStringLiteral("/mime/globs2")).contains(exchangeType.toUtf8() + ":*.ktz"));
    EXPECT_TRUE(QFileInfo(share + QStringLiteral("/mime/mime.cache")).isFile());
    EXPECT_TRUE(contentOf(share + QStringLiteral("/applications/mimeinfo.cache"))
                    .contains(exchangeType.toUtf8() + '=' + appId.toUtf8() + ".desktop;"));
}

// An installation staged for a package (DESTDIR), or made where the tools are missing, holds the
// installed files only: no cache the package would carry, and no failure for want of a tool.
TEST_F(InstallTest, AStagedInstallationOrOneWithoutTheToolsIsNotRegistered)
{
    struct Case
    {
        const char* name;
        QString prefix; // below the root
        QStringList environment; // NAME=VALUE
    };
    const QString staged = m_dir.filePath(QStringLiteral("staged"));
    const Case cases[] = {
        {"staged for a package", QStringLiteral("/usr"), {QStringLiteral("DESTDIR=") + staged}},
        {"without the tools", m_dir.filePath(QStringLiteral("bare")),
            {QStringLiteral("PATH=") + m_dir.filePath(QStringLiteral("no-tools"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : c.environment)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        const Finished install = run(QStringLiteral(KORVANE_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(KORVANE_BINARY_DIR), QStringLiteral("--prefix"), c.prefix},
            environment);
        ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();
        const QString root = environment.contains(QStringLiteral("DESTDIR")) ? staged + c.prefix : c.prefix;
        expectInstallation(root);
        EXPECT_EQ(QDir(root + QStringLiteral("/share/mime")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList {QStringLiteral("packages")});
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/share/applications/mimeinfo.cache")));
        EXPECT_FALSE(install.out.contains(QStringLiteral("Registering"))) << install.out.toStdString();
    }
}

// An optimised build installs its programs stripped, as the package does: the version block the
// status bar shows stays.
TEST_F(InstallTest, AnOptimisedBuildInstallsItsProgramsStripped)
{
    if (!KORVANE_INSTALLS_STRIPPED)
        GTEST_SKIP() << "a build that installs its programs as built: not optimised, or KORVANE_INSTALL_STRIPPED off";
    for (const QString& program : {QStringLiteral("bin/korvane"), QStringLiteral("bin/korvane-cli"), pictureModule}) {
        SCOPED_TRACE(program.toStdString());
        const Finished sections = run(QStringLiteral("readelf"),
            {QStringLiteral("-W"), QStringLiteral("--sections"), prefix() + QLatin1Char('/') + program});
        ASSERT_EQ(sections.status, 0) << sections.err.toStdString();
        EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_"))) << sections.out.toStdString();
        EXPECT_FALSE(sections.out.contains(QStringLiteral(" .symtab "))) << sections.out.toStdString();
        if (program.startsWith(QLatin1String("bin/"))) {
            EXPECT_TRUE(sections.out.contains(QStringLiteral(".korvane_version"))) << sections.out.toStdString();
        }
    }
}

TEST_F(InstallTest, DesktopEntryValidatesAndStartsTheDesktopCatalogue)
{
    const QString entry = prefix() + QStringLiteral("/share/applications/%1.desktop").arg(appId);
    const Finished validate = run(programOrFailure(KORVANE_DESKTOP_FILE_VALIDATE, "desktop-file-utils"), {entry});
    // The status tells of errors alone, so the check below also asks for silence to catch
    // warnings.
    EXPECT_EQ(validate.status, 0) << validate.out.toStdString() << validate.err.toStdString();
    EXPECT_TRUE(validate.out.isEmpty()) << "warnings: " << validate.out.toStdString();

    const QMap<QString, QString> desktop = desktopEntry(entry);
    // In a desktop entry %f stands for a single file, and disappears when the program is started
    // without one, so the same line serves both ways of starting.
    EXPECT_EQ(desktop.value(QStringLiteral("Exec")), QStringLiteral("korvane --desktop %f"));
    // A list in a desktop entry ends with a semicolon after its last element, hence the one
    // appended here.
    EXPECT_EQ(desktop.value(QStringLiteral("MimeType")), exchangeType + QLatin1Char(';'));
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")), appId);
    EXPECT_TRUE(desktop.value(QStringLiteral("Categories")).contains(QStringLiteral("Electronics;")));
    for (const char* key : {"Name", "Comment"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(desktop.value(QLatin1String(key)).isEmpty());
        // The translation has a key of its own, for instance "Name[zh_CN]", which desktopEntry()
        // keeps as it is written.
        const QString chinese = desktop.value(QLatin1String(key) + QStringLiteral("[zh_CN]"));
        EXPECT_TRUE(chinese.contains(QStringLiteral("贴片"))) << chinese.toStdString();
    }
    // The second way in: the window in English.
    EXPECT_EQ(desktop.value(QStringLiteral("Actions")), QStringLiteral("english;"));
    // An action has its own group, named by its id from Actions. Name and Exec occur there again,
    // which is why the entry is read a second time for that group alone.
    const QMap<QString, QString> english = desktopEntry(entry, QStringLiteral("Desktop Action english"));
    EXPECT_EQ(english.value(QStringLiteral("Name")), QStringLiteral("Korvane (English)"));
    EXPECT_EQ(english.value(QStringLiteral("Exec")), QStringLiteral("korvane --desktop --language en"));
}

// The desktop's view of the installed tree: shared-mime-info builds its database from the installed
// type without a complaint, and a program reading that database (Qt's) knows exchange files by name
// and by content.
class MimeTypeTest : public InstallTest
{
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        // A fatal failure in InstallTest::SetUp() returns from that function alone; without this
        // check the code below would go on with no installation.
        if (HasFatalFailure())
            return;
        const QString share = prefix() + QStringLiteral("/share");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the child process only, at this point; the test process itself is switched over
        // at the end.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), share);
        // The tool takes the mime folder, reads the declarations in its packages folder and writes
        // the database beside them.
        const Finished update = run(programOrFailure(KORVANE_UPDATE_MIME_DATABASE, "shared-mime-info"),
            {share + QStringLiteral("/mime")}, environment);
        ASSERT_EQ(update.status, 0) << update.err.toStdString();
        // Complaints may come with status 0, so both streams have to be empty.
        EXPECT_EQ(update.out + update.err, QString()) << "complaints";
        // A line of globs2 is weight:type:pattern. The text searched for begins at the type, so
        // the check does not depend on the weight.
        EXPECT_TRUE(contentOf(share + QStringLiteral("/mime/globs2")).contains(exchangeType.toUtf8() + ":*.ktz"));
        // Read by this process alone, before its first look into the database.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        // Changes the environment of the whole process, because QMimeDatabase takes its folders
        // from there and offers no way to name one.
        qputenv("XDG_DATA_DIRS", share.toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_DIRS", m_dataDirs); }

    // Tells the type of a real file with this name and content, as name and content both count in
    // the decision.
    QString typeOf(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed before the question, so that the content has left the buffer and the database
        // reads all of it.
        file.close();
        // By default mimeTypeForFile() weighs the name and also opens the file to look at its
        // start.
        return QMimeDatabase().mimeTypeForFile(path).name();
    }

    QByteArray m_dataDirs;
};

TEST_F(MimeTypeTest, ExchangeFilesAreKnownByNameAndByTheirStart)
{
    const QByteArray sample = contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"));
    const QString text = QString::fromUtf8(sample);
    QByteArray wide("\xff\xfe");
    // size() counts units of 16 bits, hence twice as many bytes. They are copied in the machine's
    // own order, which agrees with the mark ff fe on a little-endian machine.
    wide.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Moves the text 600 bytes back, to show that the content is recognised by its start and not
    // by a search through the file.
    const QByteArray namespaceFarIn = QByteArray(600, ' ') + sample;
    const QByteArray otherXml("<?xml version=\"1.0\"?>\n<notes><note>BC847</note></notes>\n");
    // The rows separate the two ways of recognition: "empty.ktz" has only its name to go by,
    // "renamed.dat" only its content, and "notes.xml" is XML with neither. "SAMPLE.KTZ" shows that
    // the pattern ignores case.
    const struct
    {
        const char* name;
        QByteArray content;
        bool exchange;
    } cases[] {
        {"sample.ktz", sample, true}, {"SAMPLE.KTZ", sample, true},
        {"renamed.dat", sample, true}, // known by its start alone
        {"no-extension", "\xef\xbb\xbf" + sample, true}, // UTF-8 with a mark
        {"wide", wide, true}, // UTF-16LE, as ADO writes through a stream
        {"empty.ktz", QByteArray(), true}, // the name says it
        {"notes.xml", otherXml, false}, {"far.txt", namespaceFarIn, false}, // the namespace is not at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString type = typeOf(QString::fromLatin1(c.name), c.content);
        // A negative case rules the exchange type out and leaves open which other type is
        // reported.
        if (c.exchange)
            EXPECT_EQ(type, exchangeType);
        else
            EXPECT_NE(type, exchangeType);
    }
    // Being a kind of XML lets a program that accepts XML in general open these files too.
    EXPECT_TRUE(QMimeDatabase().mimeTypeForName(exchangeType).inherits(QStringLiteral("application/xml")));
}

// What a file manager asks: xdg-mime over the installed tree's database names exchange files by
// their name and by their start, and leaves other files alone.
TEST_F(MimeTypeTest, XdgMimeNamesExchangeFilesFromTheInstalledTree)
{
    // Has to stand in the test body: skipping works by returning from the function it is written
    // in.
    KORVANE_NEED_TOOL(KORVANE_XDG_MIME, "xdg-utils");
    const QByteArray sample = contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The installed tree comes first and /usr/share second, so the types the system declares
    // remain known beside the new one.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix() + QStringLiteral("/share:/usr/share"));
    // Outside a desktop xdg-mime asks shared-mime-info's database (through mimetype, which
    // libfile-mimeinfo-perl brings), as a file manager does.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Either variable could make xdg-mime take a desktop for running and ask that desktop's own
    // tool, so both are removed.
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    const struct
    {
        const char* name;
        QByteArray content;
        bool exchange;
    } cases[] {
        {"parts.ktz", sample, true},
        {"parts-renamed", sample, true},
        {"notes.xml", "<?xml version=\"1.0\"?>\n<notes><note>BC847</note></notes>\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        // A fresh process for each file; the prepared environment reaches it as an argument,
        // independent of what SetUp() set for the test process.
        const Finished query = run(QString::fromUtf8(KORVANE_XDG_MIME),
            {QStringLiteral("query"), QStringLiteral("filetype"), path}, environment);
        ASSERT_EQ(query.status, 0) << query.err.toStdString();
        // The tool ends its answer with a newline, which trimmed() takes off before the
        // comparison.
        if (c.exchange)
            EXPECT_EQ(query.out.trimmed(), exchangeType);
        else
            EXPECT_NE(query.out.trimmed(), exchangeType);
    }
}

// An exchange file as ADO saves it, with the name another program gave it.
TEST_F(MimeTypeTest, AFileAdoWroteIsAnExchangeFileWhateverItsName)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    const QByteArray written
        = contentOf(korvane::test::fixturePath("ado-xml", QStringLiteral("component-table-as-ado-writes-it.xml")));
    // The same bytes under two names: an ending that suggests plain XML must not win over the
    // content, and with no ending the content decides alone.
    EXPECT_EQ(typeOf(QStringLiteral("components.xml"), written), exchangeType);
    EXPECT_EQ(typeOf(QStringLiteral("components"), written), exchangeType);
}

TEST_F(InstallTest, MetainfoValidates)
{
    const QString metainfo = prefix() + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(appId);
    const Finished validate = run(programOrFailure(KORVANE_APPSTREAMCLI, "appstream"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(validate.status, 0) << validate.out.toStdString() << validate.err.toStdString();
    const QByteArray text = contentOf(metainfo);
    EXPECT_TRUE(text.contains("<id>" + appId.toUtf8() + "</id>"));
    EXPECT_TRUE(text.contains("<launchable type=\"desktop-id\">" + appId.toUtf8() + ".desktop</launchable>"));
    EXPECT_TRUE(text.contains("version=\"" KORVANE_VERSION "\""));
    // Both places a catalogue lives, in each language.
    for (const char* place : {"SQLite file", "PostgreSQL server", "SQLite 文件", "PostgreSQL 服务器"})
        EXPECT_TRUE(text.contains(place)) << place;
}

// Each page renders without a complaint from groff and names every command and option the program
// takes, for this version.
TEST_F(InstallTest, ManualPagesRenderCleanlyAndNameEveryCommandAndOption)
{
    const QString man = programOrFailure(KORVANE_MAN, "man-db");
    const Finished help = run(prefix() + QStringLiteral("/bin/korvane-cli"), {QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    // Each page and the heads of its entries, between bars.
    struct Page
    {
        const char* program;
        const char* entries;
    };
    const Page pages[] = {
        {"korvane-cli", "import|export|search --type|search --code|clear|show|package|package --list|check|copy|"
                        "--db|--language|-h, --help|-v, --version|--"},
        {"korvane", "--db|--desktop|--language|-h, --help|-v, --version|--"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    for (const Page& page : pages) {
        SCOPED_TRACE(page.program);
        const QString path = prefix() + QStringLiteral("/share/man/man1/%1.1.gz").arg(QLatin1String(page.program));
        expectCompressedAsDebianWants(path);
        const Finished shown = run(man,
            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"), path},
            environment);
        ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
        EXPECT_TRUE(shown.err.isEmpty()) << shown.err.toStdString();
        EXPECT_TRUE(shown.out.startsWith(QString::fromLatin1(page.program).toUpper() + QStringLiteral("(1)")))
            << shown.out.toStdString();
        EXPECT_TRUE(shown.out.contains(QStringLiteral("Korvane " KORVANE_VERSION))) << "the version";
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SEE ALSO"})
            EXPECT_TRUE(shown.out.contains(QStringLiteral("\n%1\n").arg(QLatin1String(section)))) << section;
        for (const QString& tag : QString::fromLatin1(page.entries).split(QLatin1Char('|'))) {
            const QRegularExpression entry(QStringLiteral("^ {7}%1( |$)").arg(QRegularExpression::escape(tag)),
                QRegularExpression::MultilineOption);
            EXPECT_TRUE(shown.out.contains(entry)) << tag.toStdString();
        }
        // Every long option the program's own --help names is on its page too.
        const Finished asked
            = run(prefix() + QStringLiteral("/bin/") + QLatin1String(page.program), {QStringLiteral("--help")});
        ASSERT_EQ(asked.status, 0) << asked.err.toStdString();
        static const QRegularExpression longOption(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
        for (const QRegularExpressionMatch& option : longOption.globalMatch(asked.out))
            EXPECT_TRUE(shown.out.contains(QRegularExpression(
                QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(option.captured())))))
                << option.captured().toStdString();
    }
    // The three rules of the upside-down reading, each with its example, are on korvane-cli's page.
    const Finished cliPage = run(man,
        {QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
            prefix() + QStringLiteral("/share/man/man1/korvane-cli.1.gz")},
        environment);
    const QString flowing = cliPage.out.simplified();
    for (const char* example : {"search --code U --rotated finds the marking N05B",
             "search --code 5W --similar --rotated finds AMS1117", "search --code 6_ --rotated reads _9 upside down"})
        EXPECT_TRUE(flowing.contains(QLatin1String(example))) << example;
    // The page's commands are those the program offers.
    for (const QString& command : cliCommands)
        EXPECT_TRUE(help.out.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(command))))
            << command.toStdString() << " in " << help.out.toStdString();
}

// bash-completion as it finds the completion in the installation's share folder, in a folder
// with a few files to complete.
class BashCompletionTest : public InstallTest
{
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(work() + QStringLiteral("/sub")));
        for (const char* name : {"parts.ktz", "notes.txt", "foot.bmp"}) {
            QFile file(work() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString work() const { return m_dir.filePath(QStringLiteral("work")); }

    // The candidates for the last word of the line, sorted and joined by spaces.
    QString candidates(const char* line) const
    {
        // Splits the line as readline does (a '=' is a word of its own), completes its last word
        // with the function bash-completion loads for korvane-cli, and prints the candidates sorted.
        static const QString driver = QStringLiteral(R"(
source "$1" || exit 3
__load_completion korvane-cli && registered=$(complete -p korvane-cli) || { echo "no completion found" >&2; exit 4; }
function=${registered#*-F }
function=${function%% *}
line=$2
read -ra parts <<< "$line"
COMP_WORDS=()
for part in "${parts[@]}"; do
    while [[ $part == *=* ]]; do
        COMP_WORDS+=("${part%%=*}" "=")
        part=${part#*=}
    done
    [[ -n $part ]] && COMP_WORDS+=("$part")
done
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
"$function" korvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
)");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("BASH_COMPLETION_USER_DIR"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix() + QStringLiteral("/share"));
        const Finished completed = run(QStringLiteral("bash"),
            {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"), driver,
                QStringLiteral("bash"), QStringLiteral(KORVANE_BASH_COMPLETION), QLatin1String(line)},
            environment, work());
        EXPECT_EQ(completed.status, 0) << completed.err.toStdString();
        return completed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    }
};

// The commands, each command's options and the files each one takes.
TEST_F(BashCompletionTest, CompletesCommandsOptionsAndFiles)
{
    KORVANE_NEED_TOOL(KORVANE_BASH_COMPLETION, "bash-completion");
    QStringList sortedCommands = cliCommands;
    sortedCommands.sort();
    const QString commands = sortedCommands.join(QLatin1Char(' '));
    struct Case
    {
        const char* line;
        QString candidates;
    };
    const Case cases[] = {
        {"korvane-cli ", commands},
        {"korvane-cli --", QStringLiteral("--db --help --language --version")},
        {"korvane-cli --language ", QStringLiteral("en zh")},
        {"korvane-cli --language en s", QStringLiteral("search show")},
        {"korvane-cli --db ktz.mdb s", QStringLiteral("search show")},
        {"korvane-cli --db=ktz.mdb se", QStringLiteral("search")},
        {"korvane-cli --db ", QStringLiteral("foot.bmp notes.txt parts.ktz sub")},
        {"korvane-cli -- ", commands},
        {"korvane-cli import ", QStringLiteral("parts.ktz sub")},
        {"korvane-cli show p", QStringLiteral("parts.ktz")},
        {"korvane-cli search ", QStringLiteral("--code --type")},
        {"korvane-cli search --type=A --", QStringLiteral("--db --format --help --language --rotated --similar")},
        {"korvane-cli search --code 1A ", QStringLiteral("--format --rotated --similar")},
        {"korvane-cli search --code 1A --", QStringLiteral("--db --format --help --language --rotated --similar")},
        {"korvane-cli search --code 1A --similar --", QStringLiteral("--db --format --help --language --rotated")},
        {"korvane-cli search --", QStringLiteral("--code --db --format --help --language --rotated --similar --type")},
        {"korvane-cli search --code 1A --format ", QStringLiteral("csv tsv")},
        {"korvane-cli export --", QStringLiteral("--db --format --help --language")},
        {"korvane-cli import --format ", QStringLiteral("csv ktz")},
        {"korvane-cli import --format csv ", QStringLiteral("parts.ktz sub")},
        {"korvane-cli search --code 6W --rotated --similar ", QStringLiteral("--format")},
        {"korvane-cli search --code ", QString()},
        {"korvane-cli package --", QStringLiteral("--db --help --image --language --list --outline")},
        {"korvane-cli package SOT-23 --", QStringLiteral("--db --help --image --language --outline")},
        {"korvane-cli package --list --", QStringLiteral("--db --help --language")},
        {"korvane-cli package SOT-23 ", QStringLiteral("--image --outline")},
        {"korvane-cli package SOT-23 --image ", QStringLiteral("foot.bmp sub")},
        {"korvane-cli package SOT-23 --image foot.bmp ", QStringLiteral("--outline")},
        {"korvane-cli copy ktz.mdb n", QStringLiteral("notes.txt")},
        {"korvane-cli copy ktz.mdb other.mdb ", QStringLiteral("--replace")},
        {"korvane-cli clear ", QString()},
        {"korvane-cli export - ", QString()},
        {"korvane-cli import -- ", QStringLiteral("parts.ktz sub")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(candidates(c.line), c.candidates);
    }
}

// The options completed are those korvane-cli --help names: before a command the options every
// command takes; after one, its own too (--version stands alone, so not after a command).
TEST_F(BashCompletionTest, OffersEveryOptionTheHelpNamesForEachCommand)
{
    KORVANE_NEED_TOOL(KORVANE_BASH_COMPLETION, "bash-completion");
    const Finished help = run(prefix() + QStringLiteral("/bin/korvane-cli"), {QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    const QString commandsPart
        = help.out.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    const QString optionsPart
        = help.out.section(QStringLiteral("\nOptions:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    ASSERT_FALSE(commandsPart.isEmpty()) << help.out.toStdString();
    ASSERT_FALSE(optionsPart.isEmpty()) << help.out.toStdString();
    static const QRegularExpression longOption(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    const auto optionsIn = [](const QString& text) {
        QStringList found;
        for (const QRegularExpressionMatch& option : longOption.globalMatch(text))
            if (!found.contains(option.captured()))
                found << option.captured();
        return found;
    };
    // Each command's lines: its own, which begin with its name, and those indented below them.
    QMap<QString, QString> commandText;
    QString current;
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z]+)\\b"));
    for (const QString& line : commandsPart.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch command = commandLine.match(line);
        if (command.hasMatch())
            current = command.captured(1);
        commandText[current] += line + QLatin1Char('\n');
    }
    EXPECT_EQ(QStringList(commandText.keys()), [] {
        QStringList sorted = cliCommands;
        sorted.sort();
        return sorted;
    }());

    const QStringList everyCommands = optionsIn(optionsPart);
    EXPECT_EQ(everyCommands, (QStringList {QStringLiteral("--db"), QStringLiteral("--language"),
                                 QStringLiteral("--help"), QStringLiteral("--version")}));
    const auto sortedJoined = [](QStringList options) {
        options.sort();
        return options.join(QLatin1Char(' '));
    };
    EXPECT_EQ(candidates("korvane-cli --"), sortedJoined(everyCommands));
    QStringList afterACommand = everyCommands;
    afterACommand.removeAll(QStringLiteral("--version"));
    for (const QString& command : cliCommands) {
        SCOPED_TRACE(command.toStdString());
        const QByteArray line = "korvane-cli " + command.toUtf8() + " --";
        EXPECT_EQ(candidates(line.constData()), sortedJoined(optionsIn(commandText.value(command)) + afterACommand));
    }
}

TEST_F(PackageTest, HoldsTheInstallationUnderUsrAndSaysWhatItNeeds)
{
    expectInstallation(root() + QStringLiteral("/usr"));
    const Finished fields
        = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, QStringLiteral("Package"),
                                              QStringLiteral("Version"), QStringLiteral("Depends")});
    ASSERT_EQ(fields.status, 0) << fields.err.toStdString();
    EXPECT_TRUE(fields.out.contains(QStringLiteral("Package: korvane\n"))) << fields.out.toStdString();
    EXPECT_TRUE(fields.out.contains(QStringLiteral("Version: " KORVANE_VERSION "\n"))) << fields.out.toStdString();
    // libqt6gui6 for the picture module, which only it links.
    for (const char* dependency : {"libqt6widgets6", "libqt6gui6", "libsqlite3-0", "qt6-qpa-plugins"})
        EXPECT_TRUE(fields.out.contains(QLatin1String(dependency))) << dependency << " in " << fields.out.toStdString();
    // libpq is loaded when a server is first used: the programs do not name it, so the package
    // recommends it, and a catalogue in a file works without it.
    EXPECT_FALSE(fields.out.contains(QStringLiteral("libpq"))) << fields.out.toStdString();
    const Finished recommends
        = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, QStringLiteral("Recommends")});
    ASSERT_EQ(recommends.status, 0) << recommends.err.toStdString();
    EXPECT_TRUE(recommends.out.contains(QStringLiteral("libpq5"))) << recommends.out.toStdString();
    for (const char* program : {"korvane", "korvane-cli"}) {
        const Finished needed = run(QStringLiteral("readelf"),
            {QStringLiteral("--dynamic"), root() + QStringLiteral("/usr/bin/") + QLatin1String(program)});
        ASSERT_EQ(needed.status, 0) << needed.err.toStdString();
        EXPECT_TRUE(needed.out.contains(QStringLiteral("(NEEDED)"))) << program << ": " << needed.out.toStdString();
        EXPECT_FALSE(needed.out.contains(QStringLiteral("libpq"))) << program << ": " << needed.out.toStdString();
    }

    // The packaged program is stripped; the version block the status bar shows stays in it.
    const Finished sections
        = run(QStringLiteral("readelf"), {QStringLiteral("--sections"), root() + QStringLiteral("/usr/bin/korvane")});
    EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_info")));
    EXPECT_TRUE(sections.out.contains(QStringLiteral(".korvane_version"))) << sections.out.toStdString();
}

// The package as Debian's own checker sees it: no error and no warning, and nothing told to keep quiet.
TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning)
{
    KORVANE_NEED_TOOL(KORVANE_LINTIAN, "lintian");
    // An overrides file would hide findings, and the two checks below would then pass without
    // meaning anything.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/usr/share/lintian/overrides"))) << "overrides";
    // By default lintian fails on errors alone; --fail-on adds warnings. Without the display limit
    // a repeated finding is printed in full.
    const Finished lintian
        = run(QStringLiteral(KORVANE_LINTIAN), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                                   QStringLiteral("--no-tag-display-limit"), m_package});
    EXPECT_EQ(lintian.status, 0) << lintian.err.toStdString();
    // Stricter than the status: whatever finding lintian prints fails the test, with its text in
    // the message.
    EXPECT_EQ(lintian.out, QString());
}

// The programs and the picture module are built as Debian hardens its own: position-independent, their relocations made
// read-only after start-up with every symbol bound then, and the stack protected.
TEST_F(PackageTest, ProgramsAreHardened)
{
    // The flags looked for below are absent from such builds by intention, so the test is skipped
    // and not failed.
    if (!KORVANE_HARDENED_BUILD)
        GTEST_SKIP() << "a build that is not hardened: a sanitizer, fuzzing or debug build, or KORVANE_HARDEN off";
    for (const QString& program : {QStringLiteral("bin/korvane"), QStringLiteral("bin/korvane-cli"), pictureModule}) {
        SCOPED_TRACE(program.toStdString());
        // -W keeps each entry on one line, which the patterns below need because '.' does not
        // match a newline.
        const Finished elf = run(QStringLiteral("readelf"),
            {QStringLiteral("-W"), QStringLiteral("--file-header"), QStringLiteral("--program-headers"),
                QStringLiteral("--dynamic"), QStringLiteral("--dyn-syms"), root() + QStringLiteral("/usr/") + program});
        ASSERT_EQ(elf.status, 0) << elf.err.toStdString();
        // Position-independent programs and shared libraries both have the type DYN, so one check
        // serves the programs and the module; a program at a fixed address has EXEC.
        EXPECT_TRUE(elf.out.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN")))) << "not position-independent";
        EXPECT_TRUE(elf.out.contains(QStringLiteral("GNU_RELRO"))) << "no read-only relocations";
        // The linker may record this in either of two entries, and one is enough: "(FLAGS)
        // BIND_NOW" or "(FLAGS_1) Flags: NOW". With symbols bound at start-up the whole relocation
        // table can become read-only.
        EXPECT_TRUE(
            elf.out.contains(QRegularExpression(QStringLiteral("\\(FLAGS(_1)?\\)\\s+(Flags: )?.*\\b(BIND_)?NOW\\b"))))
            << "symbols are bound lazily";
        // Functions with a stack guard call this symbol on a mismatch, so its presence among the
        // dynamic symbols shows that guards were compiled in.
        EXPECT_TRUE(elf.out.contains(QStringLiteral("__stack_chk_fail"))) << "no stack protection";
    }
}

// The licence in the form Debian's tools read, agreeing with the project's LICENSE; the changelog
// for this version; and a maintainer who can be written to.
TEST_F(PackageTest, CarriesTheLicenceTheChangelogAndAMaintainerToWriteTo)
{
    const QString doc = root() + QStringLiteral("/usr/share/doc/korvane/");
    // Paragraphs of fields; a continuation line adds a line to its field, " ." an empty one.
    QList<QMap<QString, QString>> paragraphs {{}};
    // The field read last, to which continuation lines are added. The list above starts with one
    // empty paragraph, so back() is valid from the first line on.
    QString field;
    for (const QString& line :
        QString::fromUtf8(contentOf(doc + QStringLiteral("copyright"))).split(QLatin1Char('\n'))) {
        // A blank line closes a paragraph only if it holds something, so several blank lines in a
        // row make no empty paragraphs.
        if (line.trimmed().isEmpty()) {
            if (!paragraphs.back().isEmpty())
                paragraphs.append(QMap<QString, QString>());
        } else if (line.startsWith(QLatin1Char(' '))) {
            // A continuation line before the first field would belong to nothing.
            ASSERT_FALSE(field.isEmpty()) << line.toStdString();
            // Only the one leading space is removed, so deeper indentation survives. "License: X"
            // followed by " Some text" gives "X", a line break and "Some text".
            paragraphs.back()[field] += QLatin1Char('\n') + (line == QLatin1String(" .") ? QString() : line.mid(1));
        } else {
            ASSERT_TRUE(line.contains(QStringLiteral(": ")) || line.endsWith(QLatin1Char(':'))) << line.toStdString();
            // Cut at the first colon alone, so a value may contain colons itself: the address in
            // Format stays whole.
            field = line.section(QLatin1Char(':'), 0, 0);
            paragraphs.back()[field] = line.section(QLatin1Char(':'), 1).trimmed();
        }
    }
    // The newline at the end of the file yields one last empty line, which opens a paragraph that
    // is never filled.
    if (paragraphs.back().isEmpty())
        paragraphs.removeLast();
    // The heading, at least one paragraph of files and at least one more; front() and mid(1) below
    // rely on the heading being there.
    ASSERT_GE(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs.front().value(QStringLiteral("Format")),
        QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_EQ(paragraphs.front().value(QStringLiteral("Upstream-Name")), QStringLiteral("Korvane"));
    // From the short name of a licence to its text, taken from paragraphs without Files. They are
    // collected first because such a paragraph usually follows the files that refer to it.
    QMap<QString, QString> licences;
    for (const auto& paragraph : paragraphs.mid(1))
        if (!paragraph.contains(QStringLiteral("Files")))
            licences.insert(paragraph.value(QStringLiteral("License")).section(QLatin1Char('\n'), 0, 0),
                paragraph.value(QStringLiteral("License")).section(QLatin1Char('\n'), 1));
    const QString license = QString::fromUtf8(contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/LICENSE")));
    // Turns true at the paragraph for "*", which has to exist so that no file is left without a
    // licence.
    bool everything = false;
    for (const auto& paragraph : paragraphs.mid(1)) {
        if (!paragraph.contains(QStringLiteral("Files")))
            continue;
        const QString files = paragraph.value(QStringLiteral("Files"));
        SCOPED_TRACE(files.toStdString());
        EXPECT_FALSE(paragraph.value(QStringLiteral("Copyright")).isEmpty());
        // The first line of the field is the short name, and the lines after it, if there are any,
        // are the text.
        const QString name = paragraph.value(QStringLiteral("License")).section(QLatin1Char('\n'), 0, 0);
        // Its text is in the paragraph, in one of its own, or among Debian's common licences.
        const bool text
            = paragraph.value(QStringLiteral("License")).contains(QLatin1Char('\n')) || !licences.value(name).isEmpty();
        EXPECT_TRUE(text) << name.toStdString();
        // The paragraph for all files must agree with the project's LICENSE; other paragraphs
        // describe single files under terms of their own.
        if (files == QLatin1String("*")) {
            everything = true;
            EXPECT_TRUE(
                license.contains(QStringLiteral("Copyright (c) ") + paragraph.value(QStringLiteral("Copyright"))))
                << "LICENSE names other holders";
            // Taken from the separate licence paragraph, so the terms for "*" have to be written
            // there even though the check above also accepts a text in the same paragraph.
            const QString permission = licences.value(name);
            ASSERT_FALSE(permission.isEmpty());
            EXPECT_TRUE(license.trimmed().endsWith(permission.trimmed())) << "LICENSE grants other terms";
        } else {
            // The field is used as one path, so a paragraph must name a single existing file; a
            // pattern or a list of files would fail here.
            EXPECT_TRUE(QFileInfo::exists(QStringLiteral(KORVANE_SOURCE_DIR "/") + files)) << "no such file";
        }
    }
    EXPECT_TRUE(everything) << "no paragraph for every file";

    // A native package: its changelog is changelog.gz, headed by this version.
    EXPECT_FALSE(QFileInfo::exists(doc + QStringLiteral("changelog.Debian.gz")));
    expectCompressedAsDebianWants(doc + QStringLiteral("changelog.gz"));
    // Read as a whole through gzip, which also shows that the data after the checked header is
    // intact.
    const QString changelog = uncompressed(doc + QStringLiteral("changelog.gz"));
    EXPECT_TRUE(changelog.startsWith(QStringLiteral("korvane (" KORVANE_VERSION ") "))) << changelog.toStdString();

    const Finished maintainer
        = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, QStringLiteral("Maintainer")});
    ASSERT_EQ(maintainer.status, 0) << maintainer.err.toStdString();
    // With a single field dpkg-deb prints the bare value without the field's name.
    EXPECT_EQ(maintainer.out.trimmed(), QStringLiteral(KORVANE_PACKAGE_MAINTAINER));
    const QRegularExpression address(QStringLiteral("^[^<>@]+ <[^<>@\\s]+@([a-z0-9-]+\\.)+[a-z]{2,}>$"));
    EXPECT_TRUE(address.match(maintainer.out.trimmed()).hasMatch()) << maintainer.out.toStdString();
    // The pattern above lets localhost.localdomain through, as it contains a dot; this does not.
    EXPECT_FALSE(maintainer.out.contains(QStringLiteral("localhost")));
}

TEST_F(PackageTest, InstalledCommandLineImportsTheInstalledSampleAndStoresAPicture)
{
    const QString catalogue = path("ktz.mdb");
    // Program and sample both come from the unpacked package, and the catalogue is made by the
    // import itself.
    const Finished import = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("import"),
            root() + QStringLiteral("/usr/share/korvane/samples/sample.ktz")});
    ASSERT_EQ(import.status, 0) << import.err.toStdString();
    // No language is passed, and the message expected is the Chinese one. The number has to equal
    // the rows of the sample table in the source tree.
    EXPECT_EQ(import.out, QStringLiteral("导入新数据%1条\n").arg(sampleRows()));
    const Finished search = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("A7")});
    // The newline in front means that the row follows another line, and the tabs bound its
    // columns, so a longer part number or code does not match.
    EXPECT_TRUE(search.out.contains(QStringLiteral("\nBAV99\tA7\tSOT-23\t"))) << search.out.toStdString();
    expectCommandLineStoresAPicture(root() + QStringLiteral("/usr"), m_dir.path());
}

// The installed window, started as the desktop entry starts it, makes its catalogue in the data
// folder from the starter data installed beside it.
TEST_F(PackageTest, InstalledWindowSeedsItsCatalogueOnTheFirstDesktopLaunch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty data folder of its own makes this the first launch and keeps the catalogue of the
    // user running the test out of reach.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    // Lets the window run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Driven directly and not through run(), which waits for the end: the window has to be watched
    // while it is open.
    QProcess window;
    window.setProcessEnvironment(environment);
    // Set so that a catalogue wrongly made in the current folder would appear as path("ktz.mdb"),
    // which is checked further down.
    window.setWorkingDirectory(m_dir.path());
    window.start(root() + QStringLiteral("/usr/bin/korvane"), {QStringLiteral("--desktop")});
    ASSERT_TRUE(window.waitForStarted(60000)) << window.errorString().toStdString();

    const QString catalogue = path("data/korvane/ktz.mdb");
    // The window has the catalogue it made open, and goes on with it: it did not die on it.
    const auto holdsCatalogue = [&] {
        // On Linux this folder holds one symbolic link for each file the process has open.
        const QString descriptors = QStringLiteral("/proc/%1/fd").arg(window.processId());
        // QDir::System is needed for links whose target is no ordinary path, such as sockets and
        // pipes; only the link to the catalogue matters.
        for (const QFileInfo& descriptor :
            QDir(descriptors).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (descriptor.symLinkTarget() == QFileInfo(catalogue).absoluteFilePath())
                return true;
        return false;
    };
    // Looks about every 20 ms and ends when the catalogue is open or the process has ended. The
    // short wait also lets QProcess notice the end, since no event loop is running here.
    while (window.state() == QProcess::Running && !holdsCatalogue())
        window.waitForFinished(20);
    // Has to be recorded before terminate(), after which a stopped process would say nothing.
    const bool running = window.state() == QProcess::Running;
    // Asks the window to end, and kills it if it has not done so within 30 seconds.
    window.terminate();
    if (!window.waitForFinished(30000)) {
        window.kill();
        window.waitForFinished();
    }
    // The fatal checks come after the process has ended, so that none of them returns while the
    // window still runs.
    ASSERT_TRUE(running) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(catalogue));
    EXPECT_FALSE(QFileInfo::exists(path("ktz.mdb"))) << "the current directory is left alone";

    const Finished list = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("package"), QStringLiteral("--list")});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each picture the source tree ships, so neither a missing nor an additional
    // package passes.
    EXPECT_EQ(lines.size(), shippedFootprints().size());
    // Starter packages have an image and no outline, which the list shows as "-".
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tIMAGE\t-"))) << line.toStdString();
    const Finished all = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("search"), QStringLiteral("--type"), QString()});
    // The empty type has to select every row; the heading makes up the additional line.
    EXPECT_EQ(all.out.count(QLatin1Char('\n')), sampleRows() + 1);
}

// On X11 a dock finds the windows of the program its desktop entry starts by the window class
// the entry names: the installed window carries that class.
TEST_F(PackageTest, InstalledWindowHasTheWindowClassItsDesktopEntryNames)
{
    const QString wmClass = desktopEntry(root() + QStringLiteral("/usr/share/applications/%1.desktop").arg(appId))
                                .value(QStringLiteral("StartupWMClass"));
    // Fatal because an empty name would turn the search pattern into "^$", which looks for an
    // empty class.
    ASSERT_FALSE(wmClass.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    // The test needs a real X11 window, so a platform chosen by the surroundings is dropped; the
    // script itself asks for xcb.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Waits for a shown window of the program with that class; a wrong class is never found.
    const char* script = R"(
"$1" -platform xcb --desktop & program=$!
found=$(timeout 300 "$2" search --sync --all --onlyvisible --pid "$program" --class "^$3\$" | head -n 1)
kill "$program"; wait "$program"
[ -n "$found" ] && echo found)";
    // -a picks a free display number, so runs side by side do not collide. After -c and the
    // script, "window-class" is $0, then come the program, xdotool and the class as $1 to $3. The
    // script gives up after 300 seconds, within the limit of run(), and so still gets to end the
    // program itself.
    const Finished search = run(programOrFailure(KORVANE_XVFB_RUN, "xvfb"),
        {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"), QStringLiteral("bash"),
            QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("window-class"),
            root() + QStringLiteral("/usr/bin/korvane"), programOrFailure(KORVANE_XDOTOOL, "xdotool"), wmClass},
        environment);
    // The last line of the script tests for a found window, so its status is not 0 when there was
    // none.
    EXPECT_EQ(search.status, 0) << search.err.toStdString();
    EXPECT_EQ(search.out.trimmed(), QStringLiteral("found")) << search.err.toStdString();
}
