#include "QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Finished
{
    int status = -1;
    QString out;
    QString err;
};

// Runs a program to its end; a program that cannot start or does not end in time fails the test.
Finished run(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(60000) || !process.waitForFinished(600000)) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << process.errorString().toStdString();
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString programOrFailure(const char* path, const char* package)
{
    if (!*path)
        ADD_FAILURE() << "a tool of the Debian package " << package << " is missing: ./scripts/setup.sh installs it";
    return QString::fromUtf8(path);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

const QString appId = QStringLiteral(KORVANE_APP_ID);

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

QStringList shippedFootprints()
{
    return QDir(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp"))
        .entryList({QStringLiteral("*.bmp")}, QDir::Files);
}

int sampleRows()
{
    return int(contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv")).count('\n')) - 1;
}

// What any installation holds below its prefix, wherever the prefix is.
void expectInstallation(const QString& prefix)
{
    for (const char* program : {"bin/korvane", "bin/korvane-cli"}) {
        const QFileInfo info(prefix + QLatin1Char('/') + QLatin1String(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    EXPECT_EQ(contentOf(prefix + QStringLiteral("/share/korvane/samples/sample.ktz")),
        contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")));
    const QString footprints = prefix + QStringLiteral("/share/korvane/footprints/");
    EXPECT_EQ(QDir(footprints).entryList(QDir::Files), shippedFootprints());
    for (const QString& name : shippedFootprints())
        EXPECT_EQ(contentOf(footprints + name),
            contentOf(QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp/") + name))
            << name.toStdString();

    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/applications/%1.desktop").arg(appId)));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(appId)));
    const QByteArray svg = contentOf(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg").arg(appId));
    EXPECT_TRUE(svg.contains("<svg")) << "no scalable icon";
    const QStringList sizes = QStringLiteral(KORVANE_ICON_SIZES).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_GE(sizes.size(), 4);
    for (const QString& size : sizes) {
        SCOPED_TRACE(size.toStdString());
        const QImage png(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(size, appId));
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(size.toInt(), size.toInt()));
        EXPECT_TRUE(png.hasAlphaChannel());
        // A dark body with a light marking across the middle; the corners stay clear.
        EXPECT_LT(png.pixelColor(png.width() / 2, png.height() * 34 / 100).lightness(), 96);
        EXPECT_GT(png.pixelColor(png.width() / 2, png.height() / 2).lightness(), 160);
        EXPECT_EQ(png.pixelColor(0, 0).alpha(), 0);
    }
}

// Installs the build tree into a temporary prefix; install_manifest.txt in the build tree is
// written by each install, so the cases of this program take turns (RESOURCE_LOCK).
class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const Finished install = run(QStringLiteral(KORVANE_CMAKE),
            {QStringLiteral("--install"), QStringLiteral(KORVANE_BINARY_DIR), QStringLiteral("--prefix"), prefix()});
        ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();
    }
    QString prefix() const { return m_dir.filePath(QStringLiteral("prefix")); }

    QTemporaryDir m_dir;
};

// The package built by cpack, opened into a temporary root.
class PackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString output = m_dir.filePath(QStringLiteral("package"));
        const Finished cpack = run(QStringLiteral(KORVANE_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                QStringLiteral(KORVANE_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), output});
        ASSERT_EQ(cpack.status, 0) << cpack.out.toStdString() << cpack.err.toStdString();
        const QStringList packages = QDir(output).entryList({QStringLiteral("*.deb")}, QDir::Files);
        ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
        m_package = output + QLatin1Char('/') + packages.front();
        const Finished unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, root()});
        ASSERT_EQ(unpack.status, 0) << unpack.err.toStdString();
    }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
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
    for (const char* program : {"korvane", "korvane-cli"}) {
        SCOPED_TRACE(program);
        const QString installed = prefix() + QStringLiteral("/bin/") + QLatin1String(program);
        const Finished dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), installed});
        ASSERT_EQ(dynamic.status, 0) << dynamic.err.toStdString();
        EXPECT_FALSE(dynamic.out.contains(QStringLiteral(KORVANE_BINARY_DIR))) << dynamic.out.toStdString();
        EXPECT_FALSE(dynamic.out.contains(QStringLiteral(KORVANE_SOURCE_DIR))) << dynamic.out.toStdString();
    }
    const Finished help = run(prefix() + QStringLiteral("/bin/korvane-cli"), {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvane-cli"))) << help.out.toStdString();
}

TEST_F(InstallTest, DesktopEntryValidatesAndStartsTheDesktopCatalogue)
{
    const QString entry = prefix() + QStringLiteral("/share/applications/%1.desktop").arg(appId);
    const Finished validate = run(programOrFailure(KORVANE_DESKTOP_FILE_VALIDATE, "desktop-file-utils"), {entry});
    EXPECT_EQ(validate.status, 0) << validate.out.toStdString() << validate.err.toStdString();
    EXPECT_TRUE(validate.out.isEmpty()) << "warnings: " << validate.out.toStdString();

    const QMap<QString, QString> desktop = desktopEntry(entry);
    EXPECT_EQ(desktop.value(QStringLiteral("Exec")), QStringLiteral("korvane --desktop"));
    EXPECT_EQ(desktop.value(QStringLiteral("Icon")), appId);
    EXPECT_TRUE(desktop.value(QStringLiteral("Categories")).contains(QStringLiteral("Electronics;")));
    for (const char* key : {"Name", "Comment"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(desktop.value(QLatin1String(key)).isEmpty());
        const QString chinese = desktop.value(QLatin1String(key) + QStringLiteral("[zh_CN]"));
        EXPECT_TRUE(chinese.contains(QStringLiteral("贴片"))) << chinese.toStdString();
    }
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
    for (const char* dependency : {"libqt6widgets6", "libsqlite3-0", "qt6-qpa-plugins"})
        EXPECT_TRUE(fields.out.contains(QLatin1String(dependency))) << dependency << " in " << fields.out.toStdString();

    // The packaged program is stripped; the version block the status bar shows stays in it.
    const Finished sections
        = run(QStringLiteral("readelf"), {QStringLiteral("--sections"), root() + QStringLiteral("/usr/bin/korvane")});
    EXPECT_FALSE(sections.out.contains(QStringLiteral(".debug_info")));
    EXPECT_TRUE(sections.out.contains(QStringLiteral(".korvane_version"))) << sections.out.toStdString();
}

TEST_F(PackageTest, InstalledCommandLineImportsTheInstalledSample)
{
    const QString catalogue = path("ktz.mdb");
    const Finished import = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("import"),
            root() + QStringLiteral("/usr/share/korvane/samples/sample.ktz")});
    ASSERT_EQ(import.status, 0) << import.err.toStdString();
    EXPECT_EQ(import.out, QStringLiteral("导入新数据%1条\n").arg(sampleRows()));
    const Finished search = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("A7")});
    EXPECT_TRUE(search.out.contains(QStringLiteral("\nBAV99\tA7\tSOT-23\t"))) << search.out.toStdString();
}

// The installed window, started as the desktop entry starts it, makes its catalogue in the data
// folder from the starter data installed beside it.
TEST_F(PackageTest, InstalledWindowSeedsItsCatalogueOnTheFirstDesktopLaunch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess window;
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(m_dir.path());
    window.start(root() + QStringLiteral("/usr/bin/korvane"), {QStringLiteral("--desktop")});
    ASSERT_TRUE(window.waitForStarted(60000)) << window.errorString().toStdString();

    const QString catalogue = path("data/korvane/ktz.mdb");
    // The window has the catalogue it made open, and goes on with it: it did not die on it.
    const auto holdsCatalogue = [&] {
        const QString descriptors = QStringLiteral("/proc/%1/fd").arg(window.processId());
        for (const QFileInfo& descriptor :
            QDir(descriptors).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (descriptor.symLinkTarget() == QFileInfo(catalogue).absoluteFilePath())
                return true;
        return false;
    };
    while (window.state() == QProcess::Running && !holdsCatalogue())
        window.waitForFinished(20);
    const bool running = window.state() == QProcess::Running;
    window.terminate();
    if (!window.waitForFinished(30000)) {
        window.kill();
        window.waitForFinished();
    }
    ASSERT_TRUE(running) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(catalogue));
    EXPECT_FALSE(QFileInfo::exists(path("ktz.mdb"))) << "the current directory is left alone";

    const Finished list = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("package"), QStringLiteral("--list")});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), shippedFootprints().size());
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tIMAGE\t-"))) << line.toStdString();
    const Finished all = run(root() + QStringLiteral("/usr/bin/korvane-cli"),
        {QStringLiteral("--db"), catalogue, QStringLiteral("search"), QStringLiteral("--type"), QString()});
    EXPECT_EQ(all.out.count(QLatin1Char('\n')), sampleRows() + 1);
}
