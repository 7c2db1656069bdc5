#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/OpenEngine.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

// A command that writes opens its catalogue with openForCommand(): what the opening made of a
// missing catalogue goes again when the command fails, but never what another program may have
// taken up meanwhile.
namespace korvane::catalogue {
namespace {

using korvane::testing::Engine;

class MadeForCommandTest : public ::testing::TestWithParam<Engine>
{ };

KORVANE_ON_EACH_ENGINE(MadeForCommandTest);

bool made(const QString& location)
{
    if (!db::isServer(location))
        return QFileInfo::exists(location);
    return !db::open(location, db::Connection::Mode::OpenExisting)->isEmpty();
}

// A server lists a connection that closed for a moment after it went: made()'s is waited out, so
// that only the programs a case starts are there when the command's catalogue is judged.
void waitUntilTheOnlyClient(db::Connection& connection)
{
    const QDeadlineTimer deadline(60000);
    for (;;) {
        db::Statement others(
            connection, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
        if (others.step() && others.int64(0) == 0)
            return;
        ASSERT_FALSE(deadline.hasExpired()) << "another connection stays listed";
        QThread::msleep(10);
    }
}

// What another program does with the new catalogue before the command ends.
enum class Other { None, Reads, Writes, HoldsAReader, Kept };

struct Case
{
    const char* name;
    Other other;
    bool stays;
};

TEST_P(MadeForCommandTest, WhatAFailedCommandMadeGoesUnlessAnotherProgramMayUseIt)
{
    const Case cases[] = {
        {"nobody else", Other::None, false},
        {"another program read it", Other::Reads, GetParam() == Engine::PostgreSQL},
        {"another program wrote to it", Other::Writes, true},
        {"another program is reading it", Other::HoldsAReader, true},
        {"the command succeeded", Other::Kept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvane::testing::FreshCatalogue catalogue;
        KORVANE_MAKE_CATALOGUE(catalogue, GetParam());
        const QString location = catalogue.location();
        std::unique_ptr<korvane::testing::SqlShell> other;
        {
            const auto opened = CatalogueDatabase::openForCommand(location);
            ASSERT_TRUE(made(location));
            if (GetParam() == Engine::PostgreSQL)
                waitUntilTheOnlyClient(opened->connection());
            if (c.other != Other::None && c.other != Other::Kept) {
                other = std::make_unique<korvane::testing::SqlShell>(location);
                other->run(QStringLiteral("SELECT count(*) FROM Component;"));
            }
            if (c.other == Other::Writes)
                other->run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('other');"));
            if (c.other == Other::HoldsAReader)
                other->holdReadLock();
            if (c.other == Other::Kept)
                opened->keepMade();
        }
        EXPECT_EQ(made(location), c.stays);
        if (c.other == Other::Reads && !c.stays) {
            // Its catalogue went: what it writes now is refused, not lost without a word.
            EXPECT_FALSE(other->run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('late');")).isEmpty());
        }
        if (c.other == Other::HoldsAReader)
            other->release();
    }
}

} // namespace
} // namespace korvane::catalogue
