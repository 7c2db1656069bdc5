#include "catalogue/db/sqlite/SqliteLockHolders.h"

#include "catalogue/db/sqlite/Sqlite.h"
#include "support/OtherProgram.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Whether another process holds a catalogue file is read from the system's list of locks: the
// sqlite3 shell reading or writing it does, this process and an idle shell do not.
namespace korvane::sqlite {
namespace {

TEST(SqliteLockHoldersTest, AnotherProcessReadingOrWritingTheFileIsSeen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ktz.mdb"));
    const QString other = folder.filePath(QStringLiteral("other.mdb"));
    for (const QString& file : {path, other}) {
        Connection made(file, Connection::Mode::Create);
        made.execute("CREATE TABLE Component (E_TYPE TEXT); INSERT INTO Component VALUES ('A')");
    }
    korvane::testing::SqlShell shell(path);
    EXPECT_FALSE(lockedByAnotherProcess(path));

    // This process's own reader is no other process's.
    Connection here(path, Connection::Mode::OpenExisting);
    here.begin(db::Connection::TransactionKind::Read);
    db::Statement(here, QStringLiteral("SELECT count(*) FROM Component")).step();
    EXPECT_FALSE(lockedByAnotherProcess(path));
    here.rollBack();

    shell.holdReadLock();
    EXPECT_TRUE(lockedByAnotherProcess(path));
    EXPECT_FALSE(lockedByAnotherProcess(other));
    shell.release();
    EXPECT_FALSE(lockedByAnotherProcess(path));

    shell.run(QStringLiteral("BEGIN IMMEDIATE;"));
    EXPECT_TRUE(lockedByAnotherProcess(path));
    shell.run(QStringLiteral("ROLLBACK;"));
    EXPECT_FALSE(lockedByAnotherProcess(path));
    EXPECT_FALSE(lockedByAnotherProcess(folder.filePath(QStringLiteral("missing.mdb"))));
}

} // namespace
} // namespace korvane::sqlite
