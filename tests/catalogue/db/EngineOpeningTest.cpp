#include "QtPrinters.h"
#include "catalogue/db/OpenEngine.h"
#include "core/Error.h"
#include "support/EngineFixture.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;

namespace {

// What this process holds open: files by their path, sockets by their inode.
std::set<std::string> openDescriptors()
{
    std::set<std::string> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), unreadable);
        if (!unreadable)
            open.insert(target.string());
    }
    return open;
}

const char* modeName(db::Connection::Mode mode)
{
    switch (mode) {
    case db::Connection::Mode::OpenExisting:
        return "open existing";
    case db::Connection::Mode::Create:
        return "create";
    case db::Connection::Mode::ReadOnly:
        return "read only";
    }
    return "?";
}

// A role of the test server's, dropped again at the end.
class ServerRole
{
public:
    ServerRole(QString serverUri, QString name)
        : m_serverUri(std::move(serverUri))
        , m_name(std::move(name))
    {
        m_problem = korvane::testing::runOnServer(m_serverUri, QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
    }
    ~ServerRole() { korvane::testing::runOnServer(m_serverUri, QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name)); }
    ServerRole(const ServerRole&) = delete;
    ServerRole& operator=(const ServerRole&) = delete;

    const std::string& problem() const { return m_problem; }

private:
    QString m_serverUri;
    QString m_name;
    std::string m_problem;
};

class EngineOpeningTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::is_directory("/proc/self/fd"))
            GTEST_SKIP() << "no /proc/self/fd that lists what this process holds open";
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
    }

    FreshCatalogue m_catalogue;
};
KORVANE_ON_EACH_ENGINE(EngineOpeningTest);

} // namespace

// A catalogue that the engine opens but whose first statements then fail (a file that is not a
// database, a server that lets the user in but refuses what the program asks first) gives its
// failure naming the catalogue and leaves nothing open: neither the file nor the connection.
TEST_P(EngineOpeningTest, FailingItsFirstStatementsLeavesNothingOpen)
{
    QString location = m_catalogue.location();
    QString sound = location;
    std::vector<db::Connection::Mode> modes;
    std::unique_ptr<ServerRole> role;
    if (GetParam() == Engine::SQLite) {
        QFile file(location);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("not a catalogue, whatever its name says\n").repeated(200));
        file.close();
        sound = m_catalogue.filePath(QStringLiteral("sound.mdb"));
        db::open(sound, db::Connection::Mode::Create)->execute("CREATE TABLE t (x)");
        modes = {db::Connection::Mode::OpenExisting, db::Connection::Mode::Create, db::Connection::Mode::ReadOnly};
    } else {
        // A user the server lets in who may not read the server's list of tables, which the
        // program reads at once to learn whether it may write.
        const QString name = m_catalogue.databaseName().left(60) + QStringLiteral("_r");
        role = std::make_unique<ServerRole>(m_catalogue.serverUri(), name);
        ASSERT_EQ(role->problem(), "");
        ASSERT_EQ(
            korvane::testing::runOnServer(location, QStringLiteral("REVOKE SELECT ON pg_catalog.pg_class FROM PUBLIC")),
            "");
        QUrl url(location);
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("user"));
        query.addQueryItem(QStringLiteral("user"), name);
        url.setQuery(query);
        location = url.toString(QUrl::FullyEncoded);
        modes = {db::Connection::Mode::OpenExisting, db::Connection::Mode::Create};
    }
    // What a library opens once and keeps is open before the count begins.
    db::open(sound, db::Connection::Mode::OpenExisting);
    const std::set<std::string> before = openDescriptors();

    for (const db::Connection::Mode mode : modes) {
        SCOPED_TRACE(modeName(mode));
        try {
            db::open(location, mode);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(db::shownLocation(location))) << error.message().toStdString();
        }
        const std::set<std::string> after = openDescriptors();
        std::vector<std::string> left;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(left));
        std::string shown;
        for (const std::string& open : left)
            shown += " " + open;
        EXPECT_TRUE(left.empty()) << "still open:" << shown;
    }
}
