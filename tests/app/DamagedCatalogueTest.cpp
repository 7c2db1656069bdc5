#include "support/DamagedCatalogue.h"

#include "WindowFixture.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "support/OtherProgram.h"
#include "ui/DbGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

using namespace korvane;
using korvane::testing::Garbage;

namespace {

class DamagedCatalogueWindowTest : public korvane::testing::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        korvane::testing::makeStarterCatalogue(dbPath());
    }

    // The start of the damaged-catalogue message, which names the file.
    QString damagedFile() const
    {
        return QStringLiteral("目录文件 %1 已损坏（")
            .arg(QDir::toNativeSeparators(QFileInfo(dbPath()).absoluteFilePath()));
    }

    // Every row of a grid painted, page by page, as a user scrolling through it sees them; the
    // texts of the first column in order.
    QStringList scrollThrough(ui::DbGrid& grid)
    {
        QStringList shown;
        QScrollBar& bar = *grid.verticalScrollBar();
        for (int value = bar.minimum();; value += std::max(1, bar.pageStep())) {
            bar.setValue(std::min(value, bar.maximum()));
            grid.viewport()->repaint();
            if (value >= bar.maximum())
                break;
        }
        QCoreApplication::processEvents();
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            shown << grid.displayText(row, 0);
        return shown;
    }

    QStringList typesInOrder(const QString& where = {})
    {
        db::Statement query = database().prepare(
            QStringLiteral("SELECT coalesce(E_TYPE, '') FROM Component %1 ORDER BY E_TYPE COLLATE BINARY, "
                           "E_MARKING COLLATE BINARY, rowid")
                .arg(where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where));
        QStringList types;
        while (query.step())
            types << query.text(0);
        return types;
    }

    std::deque<QString> damageMessages() const
    {
        std::deque<QString> found;
        for (const QString& message : m_dialogs.messagesShown)
            if (message.startsWith(damagedFile()))
                found.push_back(message);
        return found;
    }
};

} // namespace

// A damaged page of the component or the package table: the window shows every row it can, the
// others blank, and says once, naming the file, that the catalogue is damaged, however many
// rows show it and however often they are painted, in the table view and in the search view.
TEST_F(DamagedCatalogueWindowTest, ShowsWhatItCanAndSaysOnceThatTheCatalogueIsDamaged)
{
    const QStringList soundTypes = typesInOrder();
    m_database.reset();
    const QByteArray sound = [&] {
        QFile file(dbPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    const struct
    {
        const char* what;
        const char* table;
        Garbage garbage;
        bool otherProgramWroteFirst; // the window's snapshot no longer stands for the file
    } cases[] = {
        {"components unfound", "Component", Garbage::Ones, false},
        {"components unfound and one unreadable", "Component", Garbage::Pattern, false},
        {"components unfound after another program wrote", "Component", Garbage::Ones, true},
        {"packages unfound", "Package", Garbage::Ones, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_window.reset();
        m_database.reset();
        m_dialogs = {};
        {
            QFile file(dbPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(sound);
        }
        const std::vector<std::int64_t> lost
            = korvane::testing::damageLeafPage(dbPath(), QString::fromLatin1(c.table), c.garbage);
        auto& window = openWindow();
        if (c.otherProgramWroteFirst)
            database().execute("PRAGMA user_version = 7");

        const QStringList shown = scrollThrough(*ui().DBGrid1);
        ASSERT_EQ(shown.size(), soundTypes.size());
        if (QLatin1String(c.table) == QLatin1String("Component")) {
            EXPECT_EQ(shown.count(QString()), qsizetype(lost.size()));
            for (int row = 0; row < shown.size(); ++row) {
                if (!shown[row].isEmpty()) {
                    EXPECT_EQ(shown[row], soundTypes[row]) << row;
                }
            }
        } else {
            EXPECT_EQ(shown, soundTypes);
            window.togglePackagePage();
            QCoreApplication::processEvents();
            EXPECT_EQ(scrollThrough(*ui().DBGrid2).count(QString()), qsizetype(lost.size()));
            window.togglePackagePage();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(damageMessages().size(), 1u) << m_dialogs.messagesShown.size();
        EXPECT_TRUE(damageMessages().front().endsWith(QStringLiteral("）。")));
        EXPECT_EQ(m_dialogs.messagesShown.size(), 1u);
        EXPECT_EQ(m_dialogs.messageKinds, std::deque<ui::MessageKind> {ui::MessageKind::Error});

        // Painted again, moved through, searched: nothing more is said.
        scrollThrough(*ui().DBGrid1);
        for (int row = 0; row < int(shown.size()); row += 7)
            QTest::keyClick(ui().DBGrid1, Qt::Key_Down);
        ui().EditTypeSearch->setText(QString());
        QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
        EXPECT_EQ(scrollThrough(*ui().DBGrid1).size(), soundTypes.size());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_dialogs.messagesShown.size(), 1u);
    }
}

// Rows that another program deleted after the window read its order show as blank, and no
// damage is claimed: they are gone from the table's index too. So in the table view, and in the
// search view, whose rows the table view may or may not still list.
TEST_F(DamagedCatalogueWindowTest, RowsAnotherProgramDeletedAreNoDamage)
{
    const struct
    {
        const char* what;
        bool search;
        bool browseFirst; // the table view read again after the search, without the deleted rows
    } cases[] = {
        {"table view", false, false},
        {"search view", true, false},
        {"search view, table read again", true, true},
    };
    const QString gone = QStringLiteral("E_TYPE >= 'M'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_window.reset();
        m_database.reset();
        m_dialogs = {};
        QFile::remove(dbPath());
        korvane::testing::makeStarterCatalogue(dbPath());
        const QStringList all = typesInOrder();
        const int deleted = int(typesInOrder(gone).size());
        ASSERT_GT(deleted, 10);
        openWindow();
        if (c.search) {
            ui().EditTypeSearch->setText(QString());
            QTest::mouseClick(ui().ButtonSearch, Qt::LeftButton);
        }
        database().execute(QStringLiteral("DELETE FROM Component WHERE ") + gone);
        if (c.browseFirst)
            m_window->objects().ADOTable1->reread();

        const QStringList shown = scrollThrough(*ui().DBGrid1);
        ASSERT_EQ(shown.size(), all.size());
        EXPECT_EQ(shown.count(QString()), deleted);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_dialogs.messagesShown.empty()) << m_dialogs.messagesShown.front().toStdString();
    }
}

// The window's export of a catalogue with a row it cannot read fails with the damaged-catalogue
// message, and the file it was to replace stays as it was.
TEST_F(DamagedCatalogueWindowTest, ExportOfADamagedCatalogueFailsAndKeepsTheOldFile)
{
    // Both kinds of damage: a read that fails, and rows the index lists but the table no longer gives.
    for (const Garbage garbage : {Garbage::Pattern, Garbage::Ones}) {
        SCOPED_TRACE(garbageName(garbage));
        m_window.reset();
        m_database.reset();
        m_dialogs = {};
        QFile::remove(dbPath());
        korvane::testing::makeStarterCatalogue(dbPath());
        korvane::testing::damageLeafPage(dbPath(), QStringLiteral("Component"), garbage);
        openWindow();
        const QString target = m_catalogue.filePath(QStringLiteral("out.ktz"));
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old");
        }
        ui().PageControl1->setCurrentWidget(ui().TabSheetSystem);
        m_dialogs.fileNames = {target};
        QTest::mouseClick(ui().ButtonExportData, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_FALSE(damageMessages().empty()) << m_dialogs.messagesShown.size();
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old"));
    }
}
