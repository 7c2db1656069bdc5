#include "QtPrinters.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using korvane::testing::CliLimits;
using korvane::testing::runCli;

namespace {

QString sample()
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
}

// A folder of the test's own to run korvane-cli in, so that a file it made would show.
class ServerNameTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    CliLimits here(QStringList environment = {}) const
    {
        CliLimits limits;
        limits.workingDirectory = m_dir.path();
        limits.environment = std::move(environment);
        return limits;
    }
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

// The test server's socket folder, for names that are keyword/value strings.
QString serverSocket(const QString& uri)
{
    return QUrlQuery(QUrl(uri)).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
}

} // namespace

// A name libpq would read as a server's but cannot is said to be malformed, with what can be told
// of host and database and none of the password; no command takes it for a file.
TEST_F(ServerNameTest, MalformedServerNamesAreSaidSoWithoutThePassword)
{
    struct Case
    {
        const char* name;
        QStringList secrets; // the password, and the pieces of it that a message might quote
        const char* shown; // the host or the database, which the message names
    };
    const Case cases[] = {
        {"postgresql://korvane:S3cr3t%zz@workshop/parts", {"S3cr3t"}, "parts"},
        {"postgresql://korvane:Pw0rdX@[::1:5432/parts", {"Pw0rdX"}, "parts"},
        {"postgres://korvane:Xq7/Zw8pass@workshop/parts", {"Xq7", "Zw8pass"}, "workshop"},
        {"postgresql://workshop/parts?password=Hid@den1&sslmode", {"Hid@den1", "den1"}, "workshop"},
        {"host=/run/postgresql dbname=parts password='S3cr3tQ", {"S3cr3tQ"}, "parts"},
        {"dbname=parts passwort=Typo9Secret password=Typo9Secret", {"Typo9Secret"}, "parts"},
        {"host=workshop password=Two Words9", {"Two", "Words9"}, "workshop"},
        // An unterminated quote before the password takes it into the value.
        {"dbname='parts password=Qu0tedPw", {"Qu0tedPw"}, "parts"},
        {"host=workshop dbname='parts password=Qu0tedPw port=5432", {"Qu0tedPw"}, "workshop"},
        {"service='workshop password=Qu0tedPw", {"Qu0tedPw"}, "workshop"},
        // libpq ends the user information at the first @, and takes the rest for the host.
        {"postgresql://korvane:p@ss9word@workshop/parts", {"p@ss9word", "ss9word"}, "workshop"},
        {"postgresql://korvane:Mx@7/Kq9@workshop/parts", {"Mx@7/Kq9", "7/Kq9", "Kq9"}, "workshop"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        for (const QStringList& command :
            {QStringList {QStringLiteral("import"), sample()}, QStringList {QStringLiteral("clear")},
                QStringList {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A")},
                QStringList {QStringLiteral("check")}}) {
            const auto run = runCli(QStringList {QStringLiteral("--db"), name} + command, here());
            EXPECT_EQ(run.status, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("格式不正确"))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.shown))) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(QStringLiteral("（默认）"))) << run.err.toStdString();
            for (const QString& secret : c.secrets)
                EXPECT_FALSE(run.err.contains(secret) || run.out.contains(secret)) << run.err.toStdString();
        }
        // The copy's own refusal names both sides the same way.
        const auto copy = runCli({QStringLiteral("copy"), name, name}, here());
        EXPECT_EQ(copy.status, 1);
        for (const QString& secret : c.secrets)
            EXPECT_FALSE(copy.err.contains(secret)) << copy.err.toStdString();
        EXPECT_EQ(files(), QStringList()) << "a file was made for a server name";
    }
}

// Where libpq cannot be loaded (here a file of that name the loader finds first and cannot load),
// a server's catalogue is not opened, as when the server does not answer: the message names the
// catalogue, the library and the loader's reason, and nothing is made instead.
TEST_F(ServerNameTest, ServerNamesWhereLibpqCannotBeLoadedAreRefusedSayingWhy)
{
    QTemporaryDir libraries;
    ASSERT_TRUE(libraries.isValid());
    const QString unloadable = libraries.filePath(QStringLiteral("libpq.so.5"));
    ASSERT_TRUE(QFile(unloadable).open(QIODevice::WriteOnly));
    const QStringList environment {QStringLiteral("LD_LIBRARY_PATH=") + libraries.path()};
    for (const char* name : {"postgresql://korvane@workshop/parts", "host=workshop dbname=parts"}) {
        SCOPED_TRACE(name);
        for (const QStringList& command :
            {QStringList {QStringLiteral("import"), sample()}, QStringList {QStringLiteral("clear")},
                QStringList {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A")},
                QStringList {QStringLiteral("check")}}) {
            SCOPED_TRACE(command.first().toStdString());
            const auto run
                = runCli(QStringList {QStringLiteral("--db"), QString::fromUtf8(name)} + command, here(environment));
            EXPECT_EQ(run.status, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("无法打开服务器 workshop 上的目录数据库 parts（")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("无法加载 PostgreSQL 客户端库 libpq.so.5：")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(unloadable)) << run.err.toStdString();
        }
    }
    EXPECT_EQ(files(), QStringList()) << "a file was made for a server name";
}

// A keyword/value string and a service name reach the server as a URI does: the import lands
// there, no file is made, and a password in the string is shown nowhere.
TEST_F(ServerNameTest, KeywordValueStringsAndServicesNameTheServerOnPostgreSQL)
{
    korvane::testing::FreshCatalogue catalogue;
    KORVANE_MAKE_CATALOGUE(catalogue, korvane::testing::Engine::PostgreSQL);
    const QString socket = serverSocket(catalogue.serverUri());
    ASSERT_FALSE(socket.isEmpty()) << catalogue.serverUri().toStdString();
    const QString secret = QStringLiteral("S3cr3tPW");
    const QString keywords
        = QStringLiteral("host=%1 user=korvane dbname=%2 password=%3").arg(socket, catalogue.databaseName(), secret);

    auto run = runCli({QStringLiteral("--db"), keywords, QStringLiteral("import"), sample()}, here());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("导入新数据"))) << run.out.toStdString();
    EXPECT_GT(korvane::testing::countRows(catalogue.location()), 0);

    // A database that is not there is named, the password is not.
    const QString missing
        = QStringLiteral("host=%1 user=korvane dbname=no_such_catalogue password=%2").arg(socket, secret);
    run = runCli({QStringLiteral("--db"), missing, QStringLiteral("import"), sample()}, here());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no_such_catalogue"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(secret)) << run.err.toStdString();

    QFile services(m_dir.filePath(QStringLiteral("services.conf")));
    ASSERT_TRUE(services.open(QIODevice::WriteOnly));
    services.write(QStringLiteral("[workshop]\nhost=%1\nuser=korvane\ndbname=%2\n")
                       .arg(socket, catalogue.databaseName())
                       .toUtf8());
    services.close();
    run = runCli({QStringLiteral("--db"), QStringLiteral("service=workshop"), QStringLiteral("search"),
                     QStringLiteral("--type"), QStringLiteral("BAV99")},
        here({QStringLiteral("PGSERVICEFILE=") + services.fileName()}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("BAV99"))) << run.out.toStdString();
    EXPECT_EQ(files(), QStringList {QStringLiteral("services.conf")});
}
