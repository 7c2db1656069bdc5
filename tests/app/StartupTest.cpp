#include "QtPrinters.h"
#include "app/MainForm.h"
#include "app/starter/Starter.h"
#include "starter/StarterFixture.h"
#include "ui_MainForm.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::InstalledLayout;
using korvane::testing::ScopedEnvironment;

namespace {

// The title and the status bar of a window opened on the catalogue a launch with these arguments uses.
QStringList titleAndStatus(const QStringList& arguments, const QString& binFolder)
{
    app::TMainForm::Options options;
    options.databasePath = starter::catalogueForLaunch(arguments, binFolder);
    app::TMainForm window(options);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList seen {window.windowTitle()};
    for (int i = 0; i < 5; ++i)
        seen << window.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text();
    return seen;
}

} // namespace

// Started from the desktop entry the window works on the catalogue in the user's data folder and
// looks just as when started in a folder holding the same catalogue.
TEST(StartupTest, DesktopLaunchShowsTheSameTitleAndStatusBar)
{
    const InstalledLayout installed;
    QTemporaryDir home;
    const ScopedEnvironment xdg("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QStringList desktop
        = titleAndStatus({QStringLiteral("korvane"), QStringLiteral("--desktop")}, installed.binFolder());
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/korvane/ktz.mdb"))));

    QTemporaryDir shellFolder;
    starter::createStarterCatalogue(
        shellFolder.filePath(QStringLiteral("ktz.mdb")), starter::installedStarterData(installed.binFolder()));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(shellFolder.path()));
    const QStringList shell = titleAndStatus({QStringLiteral("korvane")}, installed.binFolder());
    QDir::setCurrent(before);

    EXPECT_EQ(desktop, shell);
    EXPECT_EQ(desktop.front(), QStringLiteral("Korvane"));
}

// Started on a server name that libpq cannot read, the window's message says the name is
// malformed, names the database and never the password; nothing is made for the name.
TEST(StartupTest, MalformedServerNameIsReportedWithoutThePassword)
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const char* name : {"postgresql://korvane:S3cr3t%zz@workshop/parts",
             "host=/run/postgresql dbname=parts password='S3cr3t", "postgresql://korvane:S3cr3t@[::1:5432/parts",
             "host=/run/postgresql dbname='parts password=S3cr3t", "postgresql://korvane:pa@S3cr3t@workshop/parts"}) {
        SCOPED_TRACE(name);
        app::TMainForm::Options options;
        options.databasePath = starter::catalogueForLaunch(
            {QStringLiteral("korvane"), QStringLiteral("--db"), QString::fromUtf8(name)}, folder.path());
        try {
            app::TMainForm window(options);
            ADD_FAILURE() << "the window opened";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("格式不正确"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("parts"))) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("S3cr3t"))) << error.message().toStdString();
        }
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    QDir::setCurrent(before);
}
