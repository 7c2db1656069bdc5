#pragma once

#include "QtPrinters.h"
#include "app/MainForm.h"
#include "app/commandline/Language.h"
#include "support/EngineFixture.h"
#include "ui/Dialogs.h"
#include "ui_MainForm.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace korvane::ui {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageKind. Every kind other than Error prints as Information.
inline void PrintTo(MessageKind kind, std::ostream* out)
{
    *out << (kind == MessageKind::Error ? "Error" : "Information");
}

} // namespace korvane::ui

namespace korvane::testing {

// The window's language as the program sets it at start: its own texts and Qt's.
inline void useWindowLanguage(commandline::Language language)
{
    commandline::useLanguage(language);
    commandline::useQtTranslations(language);
}

// The real window on a real catalogue file in a temporary folder (or, for OnEachEngine's cases,
// on a server), with dialogs answered by script.
class WindowTest : public ::testing::Test
{
protected:
    virtual Engine engine() const { return Engine::SQLite; }
    void SetUp() override
    {
        ui::Dialogs::setScript(&m_dialogs);
        KORVANE_MAKE_CATALOGUE(m_catalogue, engine());
    }
    void TearDown() override
    {
        // The window goes while its script is still installed, and the script pointer is cleared
        // last because it points into this fixture.
        m_window.reset();
        m_database.reset();
        ui::Dialogs::setScript(nullptr);
    }

    QString dbPath() const { return m_catalogue.location(); }

    // Another connection to the catalogue, as another program has.
    db::Connection& database()
    {
        if (!m_database) {
            catalogue::CatalogueDatabase::open(dbPath()); // creates the file with its tables
            m_database = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        }
        return *m_database;
    }

    void addComponent(const QString& type, const QString& marking, const QString& package = {},
        const QString& function = {}, const QString& description = {})
    {
        db::Statement insert = database().prepare(QStringLiteral(
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION) VALUES (?, ?, ?, ?, ?)"));
        insert.bind(1, type);
        insert.bind(2, marking);
        insert.bind(3, package);
        insert.bind(4, function);
        insert.bind(5, description);
        insert.run();
    }

    void addPackage(const QString& name, const QVariant& image = {})
    {
        db::Statement insert = database().prepare(QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES (?, ?)"));
        insert.bind(1, name);
        insert.bind(2, image);
        insert.run();
    }

    // Components that match a condition; every one without a condition.
    int count(const QString& where = {})
    {
        // The condition is pasted into the SQL as it stands, so the caller must quote any text in
        // it.
        db::Statement query = database().prepare(QStringLiteral("SELECT count(*) FROM Component")
                                                 + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
        query.step();
        return int(query.int64(0));
    }

    app::TMainForm& openWindow(const QString& executable = {})
    {
        app::TMainForm::Options options;
        options.databasePath = dbPath();
        options.executablePath = executable;
        // On a second call the new window is built before the old one is destroyed, so both exist
        // for a moment.
        m_window = std::make_unique<app::TMainForm>(options);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        return *m_window;
    }

    Ui::TMainForm& ui() { return m_window->ui(); }
    QString panel(int i) { return m_window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text(); }

    // Declared first and so destroyed last, after the connection and window that use it.
    FreshCatalogue m_catalogue;
    ui::Dialogs::Script m_dialogs;
    std::unique_ptr<db::Connection> m_database;
    std::unique_ptr<app::TMainForm> m_window;
};

} // namespace korvane::testing
