#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "core/Error.h"
#include "support/ExchangeFiles.h"

#include <QDir>
#include <QFile>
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
    QString db;
    // The import commits every half second: its file must outlast its first commit. A machine fast
    // enough to import every row at once is given a file twice as long.
    int rows = 0;
    int before = 0;
    for (int attempt = 0; attempt < 4 && before == 0; ++attempt) {
        rows = 250000 << attempt;
        // A folder of its own each time: a killed import's journal stays beside its catalogue.
        const QString folder = dir.filePath(QString::number(attempt));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/big.ktz");
        db = folder + QStringLiteral("/ktz.mdb");
        korvane::testing::writeComponentFile(file, rows, [](int i) -> std::vector<exchange::Value> {
            return {typeOf(i), QStringLiteral("M%1").arg(i % 1000), QStringLiteral("SOT-23"),
                QStringLiteral("F%1").arg(i), QStringLiteral("description of row %1 ").repeated(8).arg(i),
                QStringLiteral("2007-10-17T12:00:00")};
        });
        catalogue::CatalogueDatabase::open(db);

        QProcess import;
        import.start(QStringLiteral(KORVANE_CLI), {QStringLiteral("--db"), db, QStringLiteral("import"), file});
        ASSERT_TRUE(import.waitForStarted());
        // Until the first rows are committed, or the import has ended; stopped at once, so that it
        // commits nothing more before the kill.
        int seen = 0;
        while (import.state() == QProcess::Running) {
            seen = committedRows(db);
            if (seen > 0) {
                ::kill(pid_t(import.processId()), SIGSTOP);
                break;
            }
            import.waitForFinished(5);
        }
        const bool caughtHalfWay = import.state() == QProcess::Running && seen < rows;
        if (import.state() == QProcess::Running)
            ::kill(pid_t(import.processId()), SIGKILL);
        import.waitForFinished();
        QFile::remove(file);
        if (caughtHalfWay)
            before = seen;
    }
    ASSERT_GT(before, 0) << "every import ended before it could be killed half way";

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
