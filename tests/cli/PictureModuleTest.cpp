#include "support/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korvane::testing::CliLimits;
using korvane::testing::CliOutcome;
using korvane::testing::runProgram;

namespace {

const QString footprint = QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/SOT-23.bmp");

// The libraries an ELF file names in its dynamic section (DT_NEEDED).
QStringList neededLibraries(const QString& elf)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral("-W"), elf});
    EXPECT_TRUE(readelf.waitForFinished(600000)) << readelf.errorString().toStdString();
    EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    QStringList needed;
    static const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    for (const QRegularExpressionMatch& match : entry.globalMatch(QString::fromUtf8(readelf.readAllStandardOutput())))
        needed << match.captured(1);
    return needed;
}

} // namespace

// korvane-cli starts without Qt Gui and what it drags in; the picture module carries it instead.
TEST(PictureModule, TheCommandLineLinksNoQtGuiAndTheModuleDoes)
{
    const QStringList cli = neededLibraries(QStringLiteral(KORVANE_CLI));
    ASSERT_TRUE(cli.contains(QStringLiteral("libQt6Core.so.6"))) << cli.join(u' ').toStdString();
    static const QRegularExpression windowing(QStringLiteral("Qt6(Gui|Widgets)|EGL|GL|X11|xcb|fontconfig|freetype"));
    for (const QString& library : cli)
        EXPECT_FALSE(library.contains(windowing)) << library.toStdString();
    EXPECT_TRUE(neededLibraries(QStringLiteral(KORVANE_PICTURE_MODULE)).contains(QStringLiteral("libQt6Gui.so.6")));
}

// A copy of korvane-cli in a folder of its own looks for its module at the same place relative to
// itself as the build tree and an installation have it. What stands there decides the picture
// commands only: the other commands never load it.
TEST(PictureModule, ACopyOfTheProgramFindsItsModuleBesideItOrSaysWhyNot)
{
    const QString cliFolder = QFileInfo(QStringLiteral(KORVANE_CLI)).absolutePath();
    const QString moduleFromBin = QDir(cliFolder).relativeFilePath(QStringLiteral(KORVANE_PICTURE_MODULE));
    const QByteArray notElf(200, 'x');
    struct Case
    {
        const char* what;
        QString moduleSource; // copied into place; empty: nothing there
        QByteArray moduleBytes; // written into place when there is no source
        QString reason; // how the Chinese message ends; empty: the picture is stored
        QString englishReason;
    };
    const Case cases[] = {
        {"the real module", QStringLiteral(KORVANE_PICTURE_MODULE), {}, {}, {}},
        {"no module", {}, {}, QStringLiteral("：cannot open shared object file: No such file or directory"),
            QStringLiteral(": cannot open shared object file: No such file or directory")},
        {"not a library", {}, notElf, QStringLiteral("：invalid ELF header"), QStringLiteral(": invalid ELF header")},
        {"a library without the entry", QStringLiteral(KORVANE_OTHER_MODULE), {},
            QStringLiteral("：undefined symbol: korvane_stored_picture_of_file_1"),
            QStringLiteral(": undefined symbol: korvane_stored_picture_of_file_1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // /proc/self/exe, which the program finds its folder by, has the links resolved.
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString program = root + QStringLiteral("/bin/korvane-cli");
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_CLI), program));
        const QString module = QDir::cleanPath(root + QStringLiteral("/bin/") + moduleFromBin);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(module).absolutePath()));
        if (!c.moduleSource.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.moduleSource, module));
        } else if (!c.moduleBytes.isEmpty()) {
            QFile file(module);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.moduleBytes);
        }
        CliLimits limits;
        limits.workingDirectory = folder.path();
        // The loader's reasons in the words the expectations have.
        limits.environment = {QStringLiteral("LC_ALL=C")};
        const auto cli = [&](const QStringList& arguments) {
            CliOutcome run = runProgram(
                program, QStringList {QStringLiteral("--db"), QStringLiteral("ktz.mdb")} + arguments, limits);
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            return run;
        };

        const CliOutcome imported
            = cli({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")});
        EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
        const QStringList store {
            QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), footprint};
        const CliOutcome stored = cli(store);
        const CliOutcome listed = cli({QStringLiteral("package"), QStringLiteral("--list")});
        EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
        if (c.reason.isEmpty()) {
            EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
            EXPECT_EQ(listed.out, QStringLiteral("SOT-23\tIMAGE\t-\n"));
            continue;
        }
        EXPECT_EQ(stored.status, 1);
        EXPECT_EQ(stored.err, QStringLiteral("korvane-cli: 无法载入图片模块 %1%2\n").arg(module, c.reason));
        EXPECT_EQ(listed.out, QString()) << "a picture that could not be read changes nothing";
        const CliOutcome english = cli(QStringList {QStringLiteral("--language"), QStringLiteral("en")} + store);
        EXPECT_EQ(english.status, 1);
        EXPECT_EQ(english.err,
            QStringLiteral("korvane-cli: cannot load the picture module %1%2\n").arg(module, c.englishReason));
    }
}
