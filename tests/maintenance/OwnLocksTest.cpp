#include "support/OwnLocks.h"

#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "core/Error.h"
#include "maintenance/CopyCatalogue.h"
#include "maintenance/Export.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "support/OtherProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Closing any descriptor of a file drops every POSIX lock the process holds on it, those SQLite
// holds through its own descriptors too. While a connection of this process holds a catalogue,
// nothing else the process does with the catalogue's files may take its locks away: the system's
// list of locks shows them as before, and another program is kept out as before.
namespace korvane {
namespace {

using korvane::testing::ownLocks;

struct LockCase
{
    const char* name;
    bool wal;
    // What the program does with the catalogue's files while a connection of it holds the catalogue.
    std::function<void(const QString& file, catalogue::CatalogueObjects& objects)> act;
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << c.name;
}

class OwnLocksTest : public ::testing::TestWithParam<LockCase>
{ };

TEST_P(OwnLocksTest, KeepTheLocksItsConnectionsHold)
{
    if (!QFile::exists(QStringLiteral("/proc/locks")))
        GTEST_SKIP() << "the system lists no locks";
    const LockCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("ktz.mdb"));
    {
        catalogue::CatalogueObjects made = catalogue::CatalogueObjects::open(file);
        made.ADOConnection1->connection().execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO Component (E_TYPE, E_MARKING, E_DESCRIPTION) SELECT 'T' || i, 'M' || i, "
                           "printf('%.200c', 'x') FROM n"));
        if (c.wal)
            made.ADOConnection1->connection().execute("PRAGMA journal_mode = WAL");
    }
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(file);
    sqlite::Connection holder(file, db::Connection::Mode::OpenExisting);
    // A reader in the middle of its transaction: the file's shared lock, and in WAL mode a read
    // mark of the -shm file besides.
    holder.begin(db::Connection::TransactionKind::Read);
    db::Statement(holder, QStringLiteral("SELECT count(*) FROM Component")).step();
    const QString shm = file + QStringLiteral("-shm");
    const QStringList held = ownLocks(file);
    const QStringList heldShm = ownLocks(shm);
    ASSERT_FALSE(held.isEmpty());

    c.act(file, objects);

    EXPECT_EQ(ownLocks(file), held);
    if (c.wal) {
        EXPECT_EQ(ownLocks(shm), heldShm);
    } else {
        korvane::testing::SqlShell other(file);
        other.run(QStringLiteral(".timeout 0"));
        EXPECT_TRUE(other.run(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('other');")).contains(u"locked"))
            << "another program wrote while this one was reading";
    }
    holder.rollBack();
}

void readThroughMapping(const QString& file, catalogue::CatalogueObjects&)
{
    sqlite::Connection reader(file, db::Connection::Mode::OpenExisting);
    const auto mapped = reader.tuneFor(2, 64);
    db::Statement(reader, QStringLiteral("SELECT count(*), total(length(E_DESCRIPTION)) FROM Component")).step();
}

void exportTable(const QString& file, catalogue::CatalogueObjects& objects)
{
    maintenance::exportTable(*objects.ADOTable1, QFileInfo(file).dir().filePath(QStringLiteral("out.ktz")), 4);
}

void importFile(const QString& named, catalogue::CatalogueObjects& objects)
{
    maintenance::SilentProgress progress;
    EXPECT_THROW(maintenance::importFile(*objects.ADOTable1, named, progress), Error);
}

void copyTo(const QString& target, const QString& from)
{
    maintenance::SilentProgress progress;
    EXPECT_THROW(maintenance::copyCatalogue(from, target, false, progress), Error);
}

const LockCase lockCases[] = {
    {"MappingOfTheFile", false, readThroughMapping},
    {"MappingOfAFileInWalMode", true, readThroughMapping},
    {"ExportThroughTheMapping", false, exportTable},
    {"ImportOfTheCatalogueItself", false, importFile},
    {"ImportOfTheCatalogueItselfInWalMode", true, importFile},
    {"ImportOfItsShmFile", true,
        [](const QString& file, catalogue::CatalogueObjects& objects) {
            importFile(file + QStringLiteral("-shm"), objects);
        }},
    {"CopyOfItToItsShmFile", true,
        [](const QString& file, catalogue::CatalogueObjects&) { copyTo(file + QStringLiteral("-shm"), file); }},
    {"CopyOfItsShmFile", true,
        [](const QString& file, catalogue::CatalogueObjects&) {
            copyTo(QFileInfo(file).dir().filePath(QStringLiteral("copy.mdb")), file + QStringLiteral("-shm"));
        }},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnLocksTest, ::testing::ValuesIn(lockCases), [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
