#pragma once

#include "catalogue/db/OpenEngine.h"
#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/PostgresLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

// The engines a catalogue can live in, for tests that run the same cases on each: a file of
// SQLite's, or a database of its own on the PostgreSQL server that ctest starts for the run
// (the fixture "postgres" in tests/CMakeLists.txt), whose folder the variable
// KORVANE_TEST_POSTGRES names.
namespace korvane::testing {

enum class Engine { SQLite, PostgreSQL };

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

inline void PrintTo(Engine engine, std::ostream* out)
{
    *out << (engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
}

inline constexpr const char* postgresVariable = "KORVANE_TEST_POSTGRES";

// The URI of the test server's own database, empty when the variable is not set.
inline QString testServerUri(std::string* problem)
{
    const QByteArray folder = qgetenv(postgresVariable);
    if (folder.isEmpty()) {
        *problem = std::string("the variable ") + postgresVariable
                   + " does not name a test server (ctest sets it for the cases that need one)";
        return {};
    }
    QFile uri(QString::fromLocal8Bit(folder) + QStringLiteral("/uri"));
    if (!uri.open(QIODevice::ReadOnly)) {
        *problem = "no test server in " + folder.toStdString() + ": " + uri.errorString().toStdString();
        return {};
    }
    return QString::fromUtf8(uri.readAll()).trimmed();
}

// The same URI for another database of that server.
inline QString withDatabase(const QString& uri, const QString& database)
{
    QUrl url(uri);
    url.setPath(QLatin1Char('/') + database);
    return url.toString(QUrl::FullyEncoded);
}

// Runs a statement on a server as its administrator, outside any transaction; empty on success.
inline std::string runOnServer(const QString& uri, const QString& sql)
{
    using postgres::pq;
    const postgres::ConnectionHandle connection(pq().PQconnectdb(uri.toUtf8().constData()));
    if (pq().PQstatus(connection.get()) != CONNECTION_OK)
        return pq().PQerrorMessage(connection.get());
    pq().PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    const postgres::Result result(pq().PQexec(connection.get(), sql.toUtf8().constData()));
    if (pq().PQresultStatus(result.get()) != PGRES_COMMAND_OK && pq().PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return pq().PQresultErrorMessage(result.get());
    return {};
}

// A database name of this test case and process alone, so that cases run side by side.
inline QString uniqueDatabaseName()
{
    static std::atomic<int> made {0};
    QString name = QStringLiteral("k%1_%2").arg(::getpid()).arg(++made);
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
        name += QLatin1Char('_') + QString::fromLatin1(test->name()).toLower().replace(other, QStringLiteral("_"));
    }
    return name.left(63);
}

// A new, empty catalogue location on one engine for one test, and a folder for its other files.
// On the server the database is dropped at the end, whoever is still connected to it.
class FreshCatalogue
{
public:
    enum class Outcome { Ready, NoServer, Failed };

    FreshCatalogue() = default;
    ~FreshCatalogue()
    {
        if (!m_database.isEmpty())
            runOnServer(m_serverUri, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    }
    FreshCatalogue(const FreshCatalogue&) = delete;
    FreshCatalogue& operator=(const FreshCatalogue&) = delete;

    // createOptions: what CREATE DATABASE is given on the server (an encoding, say).
    Outcome make(Engine engine, const QString& createOptions = {})
    {
        m_engine = engine;
        if (!m_dir.isValid()) {
            m_problem = "no temporary folder: " + m_dir.errorString().toStdString();
            return Outcome::Failed;
        }
        if (engine == Engine::SQLite) {
            m_location = m_dir.filePath(QStringLiteral("ktz.mdb"));
            return Outcome::Ready;
        }
        m_serverUri = testServerUri(&m_problem);
        if (m_serverUri.isEmpty())
            return qEnvironmentVariableIsSet(postgresVariable) ? Outcome::Failed : Outcome::NoServer;
        const QString name = uniqueDatabaseName();
        m_problem = runOnServer(m_serverUri, QStringLiteral("CREATE DATABASE %1 %2").arg(name, createOptions));
        if (!m_problem.empty()) {
            m_problem = "the test server made no database " + name.toStdString() + ": " + m_problem;
            return Outcome::Failed;
        }
        m_database = name;
        m_location = withDatabase(m_serverUri, name);
        return Outcome::Ready;
    }

    Engine engine() const { return m_engine; }
    bool onServer() const { return m_engine == Engine::PostgreSQL; }
    // The ktz.mdb file or the postgresql:// URI, as the program takes either.
    const QString& location() const { return m_location; }
    // The database's name on the server.
    const QString& databaseName() const { return m_database; }
    const QString& serverUri() const { return m_serverUri; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }
    const std::string& problem() const { return m_problem; }

private:
    QTemporaryDir m_dir;
    Engine m_engine = Engine::SQLite;
    QString m_location;
    QString m_serverUri;
    QString m_database;
    std::string m_problem;
};

// A server of one test's own, for a test that stops it under the program.
class PrivateServer
{
public:
    PrivateServer() { m_started = script(QStringLiteral("start")); }
    ~PrivateServer() { stop(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool started() const { return m_started; }
    QString uri() const
    {
        QFile file(m_dir.filePath(QStringLiteral("uri")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    void stop()
    {
        if (std::exchange(m_started, false))
            script(QStringLiteral("stop"));
    }
    const QString& output() const { return m_output; }

private:
    bool script(const QString& mode)
    {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"),
            {QStringLiteral(KORVANE_SOURCE_DIR "/tests/support/postgres-server.sh"), mode, m_dir.path()});
        const bool ended = run.waitForFinished(120000);
        m_output += QString::fromUtf8(run.readAll());
        return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_started = false;
    QString m_output;
};

// Rows of the Component table that match a condition (every row without one), as another
// connection sees them: only what was committed.
inline int countRows(const QString& location, const QString& where = {})
{
    auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    db::Statement count = connection->prepare(QStringLiteral("SELECT count(*) FROM Component")
                                              + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    count.step();
    return int(count.int64(0));
}

// A fixture whose catalogue is on SQLite, made into one whose cases run on each engine. The
// fixture makes its catalogue in SetUp on the engine engine() names.
template <class Fixture> class OnEachEngine : public Fixture, public ::testing::WithParamInterface<Engine>
{
protected:
    Engine engine() const override { return this->GetParam(); }
};

} // namespace korvane::testing

// In SetUp: makes the catalogue; without a test server it skips the test, or fails it when the
// build requires every fixture; a server that is named but does not work always fails it.
#define KORVANE_MAKE_CATALOGUE(catalogue, engine, ...)                                                                 \
    do {                                                                                                               \
        const auto outcome = (catalogue).make(engine __VA_OPT__(, ) __VA_ARGS__);                                      \
        if (outcome == ::korvane::testing::FreshCatalogue::Outcome::NoServer && !KORVANE_FIXTURES_REQUIRED)            \
            GTEST_SKIP() << (catalogue).problem();                                                                     \
        if (outcome != ::korvane::testing::FreshCatalogue::Outcome::Ready)                                             \
            GTEST_FAIL() << (catalogue).problem();                                                                     \
    } while (false)

// The cases of a parametrized suite on SQLite and on PostgreSQL.
#define KORVANE_ON_EACH_ENGINE(suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                           \
        ::testing::Values(::korvane::testing::Engine::SQLite, ::korvane::testing::Engine::PostgreSQL),                 \
        ::korvane::testing::engineName)
