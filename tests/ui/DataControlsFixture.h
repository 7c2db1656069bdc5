/*
 * Builds the objects under test one on top of another and on first use: window() asks for
 * source(), source() asks for table(), and table() asks for the connection that SetUp opened. Rows
 * go in by plain SQL through the connection, not through the dataset, so the tests add them before
 * they first touch the table or a control. Edits then travel from the controls through the source
 * to the dataset, while count() looks past them all at what the database holds. TearDown takes the
 * chain apart from the top down.
 */
#pragma once

#include "ModelChecker.h"
#include "QtPrinters.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/QueryDataset.h"
#include "catalogue/dataset/TableDataset.h"
#include "catalogue/db/Schema.h"
#include "ui/DbGrid.h"
#include "ui/DbMemo.h"
#include "ui/DbNavigator.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace korvane::testing {

// A real catalogue file in a temporary folder, the component table over it, and the three data
// controls bound to one data source in a shown window, with dialogs answered by script.
class DataControlsTest : public ::testing::Test
{
protected:
    using Dataset = dataset::Dataset;
    using NavigateButton = ui::NavigateButton;

    // The script goes in before the database is opened, and what is recorded in m_dialogs can be
    // compared at the end of a test. Its address is what is handed over, so TearDown has to take
    // it back while the member still exists.
    void SetUp() override
    {
        ui::Dialogs::setScript(&m_dialogs);
        m_database = catalogue::CatalogueDatabase::open(m_dir.filePath(QStringLiteral("ktz.mdb")));
    }

    void TearDown() override
    {
        // The order follows who points at whom: the checker watches the model of a grid that the
        // window owns, the controls are bound to the source, and the source to a dataset. The raw
        // control pointers dangle after the window goes, which does no harm because gtest makes a
        // new fixture object for each test.
        m_checker.reset();
        m_window.reset();
        m_source.reset();
        m_packages.reset();
        m_table.reset();
        ui::Dialogs::setScript(nullptr);
    }

    db::Connection& connection() { return m_database->connection(); }

    void addComponent(const QString& type, const QString& marking, const QString& package = {},
        const QString& function = {}, const QString& description = {})
    {
        db::Statement insert = connection().prepare(QStringLiteral(
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION) VALUES (?, ?, ?, ?, ?)"));
        insert.bind(1, type);
        insert.bind(2, marking);
        // An argument left out is a null QString and goes in as NULL; an empty string that is not
        // null goes in as text.
        insert.bind(3, package.isNull() ? QVariant() : QVariant(package));
        insert.bind(4, function.isNull() ? QVariant() : QVariant(function));
        insert.bind(5, description.isNull() ? QVariant() : QVariant(description));
        insert.run();
    }

    // Types T000000, T000001, ...: their order is their number.
    void addNumberedComponents(int count)
    {
        // A single transaction and a single prepared statement serve the whole run, which counts
        // when a test asks for 200000 rows.
        db::Transaction transaction(connection());
        db::Statement insert = connection().prepare(
            QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_DESCRIPTION) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            insert.bindText(1, numberedType(i));
            // Markings repeat after a thousand rows, so they stay within three digits: row 1234
            // gets "234".
            insert.bindText(2, QString::number(i % 1000));
            insert.bindText(3, QStringLiteral("SOT-23"));
            insert.bindText(4, QStringLiteral("description %1").arg(i));
            insert.run();
            insert.reset();
        }
        transaction.commit();
    }

    // Zero padding makes text order agree with number order: 42 gives "T000042". Without it "T10"
    // would sort ahead of "T2". Six digits carry this up to 999999.
    static QString numberedType(int i) { return QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0')); }

    // The condition is pasted into the statement as SQL, so the caller does the quoting, and "1"
    // counts the whole table. A value set in the dataset but not yet posted is not found here.
    int count(const QString& where)
    {
        db::Statement query = connection().prepare(QStringLiteral("SELECT count(*) FROM Component WHERE ") + where);
        query.step();
        return int(query.int64(0));
    }

    Dataset& table()
    {
        if (!m_table) {
            m_table = std::make_unique<dataset::TableDataset>(connection(), db::componentTable(),
                QStringLiteral("E_TYPE"), QStringList {QStringLiteral("E_TYPE"), QStringLiteral("E_MARKING")});
            m_table->open();
        }
        return *m_table;
    }

    // Reads the dataset's current record, with values that are set but not posted.
    QString current(const char* field) { return table().fieldByName(QLatin1String(field)).asString(); }

    dataset::DataSource& source()
    {
        if (!m_source) {
            m_source = std::make_unique<dataset::DataSource>();
            // Typing in the grid must not begin an edit by itself; tests that want that switch it
            // on.
            m_source->setAutoEdit(false);
            m_source->setDataSet(&table());
        }
        return *m_source;
    }

    // The lookup page's arrangement: navigator, grid with four columns, description box.
    QWidget& window()
    {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_window->resize(738, 505);
            m_navigator = new ui::DbNavigator(m_window.get());
            m_navigator->setGeometry(0, 54, 322, 32);
            m_grid = new ui::DbGrid(m_window.get());
            m_grid->setGeometry(0, 86, 730, 214);
            // The checker is attached ahead of the columns and the data source, so it also watches
            // the changes that binding them causes.
            m_checker = std::make_unique<ModelChecker>(m_grid->model());
            m_memo = new ui::DbMemo(m_window.get());
            m_memo->setGeometry(0, 302, 360, 152);
            m_grid->setColumns({{QStringLiteral("E_TYPE"), QStringLiteral("Type"), 0, {}},
                {QStringLiteral("E_MARKING"), QStringLiteral("Code"), 72, {}},
                {QStringLiteral("E_PACKAGE"), QStringLiteral("Package"), 72, {}},
                {QStringLiteral("E_FUNCTION"), QStringLiteral("Function"), 384, {}}});
            m_grid->setDataSource(&source());
            m_navigator->setDataSource(&source());
            m_memo->setDataSource(&source());
            m_memo->setDataField(QStringLiteral("E_DESCRIPTION"));
            m_window->show();
            // Focus and paint checks need a window that is exposed and active. EXPECT is used
            // because ASSERT returns without a value and would not compile in a function that
            // returns a reference.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
            QApplication::setActiveWindow(m_window.get());
            QCoreApplication::processEvents();
        }
        return *m_window;
    }

    ui::DbGrid& grid()
    {
        // The pointer is null until window() has run, so the accessors go through it first.
        window();
        return *m_grid;
    }
    ui::DbNavigator& navigator()
    {
        window();
        return *m_navigator;
    }
    ui::DbMemo& memo()
    {
        window();
        return *m_memo;
    }

    void click(NavigateButton button) { QTest::mouseClick(navigator().button(button), Qt::LeftButton); }

    // Members are destroyed in reverse order, so the database, which TearDown leaves alone, closes
    // its file before the folder is deleted.
    QTemporaryDir m_dir;
    ui::Dialogs::Script m_dialogs;
    std::unique_ptr<catalogue::CatalogueDatabase> m_database;
    std::unique_ptr<dataset::TableDataset> m_table;
    // Stays null unless a test fills it; kept here so that it is released before the database.
    std::unique_ptr<dataset::TableDataset> m_packages;
    std::unique_ptr<dataset::DataSource> m_source;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ModelChecker> m_checker; // over the grid's model while the window lives
    ui::DbNavigator* m_navigator = nullptr;
    ui::DbGrid* m_grid = nullptr;
    ui::DbMemo* m_memo = nullptr;
};

} // namespace korvane::testing
