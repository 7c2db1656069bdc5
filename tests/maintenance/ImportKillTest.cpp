#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "core/Error.h"
#include "support/ExchangeFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

QString typeOf(int i)
{
    return QStringLiteral("KILL%1").arg(i, 6, 10, QLatin1Char('0'));
}

int committedRows(const QString& path)
{
    try {
        sqlite::Connection connection(path, sqlite::Connection::Mode::OpenExisting);
        connection.setBusyTimeout(20);
        db::Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM Component"));
        count.step();
        return int(count.int64(0));
    } catch (const Error&) {
        return 0;
    }
}

} // namespace

// The import is killed half way: the catalogue opens, and every row committed before the kill is there, whole.
TEST(ImportKillTest, KilledImportLeavesACatalogueThatOpens)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.ktz"));
    const QString db = dir.filePath(QStringLiteral("ktz.mdb"));
    // Enough rows that the import commits at least once before its last row, on a fast machine too:
    // it commits every half second.
    constexpr int rows = 250000;
    korvane::testing::writeComponentFile(file, rows, [](int i) -> std::vector<exchange::Value> {
        return {typeOf(i), QStringLiteral("M%1").arg(i % 1000), QStringLiteral("SOT-23"), QStringLiteral("F%1").arg(i),
            QStringLiteral("description of row %1 ").repeated(8).arg(i), QStringLiteral("2007-10-17T12:00:00")};
    });
    catalogue::CatalogueDatabase::open(db);

    QProcess import;
    import.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("--db"), db, QStringLiteral("import"), file});
    ASSERT_TRUE(import.waitForStarted());
    // Until the first rows are committed, or the import has ended.
    int before = 0;
    while (import.state() == QProcess::Running) {
        before = committedRows(db);
        if (before > 0)
            break;
        import.waitForFinished(5);
    }
    ASSERT_GT(before, 0) << "the import committed nothing";
    ASSERT_EQ(import.state(), QProcess::Running) << "the import ended before it could be killed";
    ::kill(pid_t(import.processId()), SIGKILL);
    import.waitForFinished();

    auto objects = catalogue::CatalogueObjects::open(db);
    {
        db::Statement check = objects.ADOConnection1->connection().prepare(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    }
    dataset::TableDataset& table = *objects.ADOTable1;
    EXPECT_GE(table.recordCount(), before);
    EXPECT_LT(table.recordCount(), rows);
    // The file's rows go in order, so what is there is exactly the first ones, each complete.
    int i = 0;
    for (table.first(); !table.eof(); table.next(), ++i) {
        ASSERT_EQ(table.fieldByName(QStringLiteral("E_TYPE")).asString(), typeOf(i));
        ASSERT_EQ(table.fieldByName(QStringLiteral("E_FUNCTION")).asString(), QStringLiteral("F%1").arg(i));
        ASSERT_EQ(table.fieldByName(QStringLiteral("E_DESCRIPTION")).asString(),
            QStringLiteral("description of row %1 ").repeated(8).arg(i));
    }
    EXPECT_EQ(i, table.recordCount());
}
