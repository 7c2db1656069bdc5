/*
 * Gives tests a catalogue location of their own and short ways to fill it. SetUp only settles the
 * location; the helpers then each open it through dbPath() and work over connections separate from
 * the test's, so a test sees their rows as stored data.
 */
#pragma once

#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace korvane::testing {

struct ComponentRow
{
    QString type;
    QString marking = {};
    QString package = {};
    QString function = {};
    QString description = {};
};

// A fresh catalogue: a file in a temporary folder, or on a server for OnEachEngine's cases.
class CatalogueTest : public ::testing::Test
{
protected:
    // Asked from SetUp and not from a constructor, so that the override in OnEachEngine is the one
    // that answers.
    virtual Engine engine() const { return Engine::SQLite; }
    // The macro may skip or fail the test by returning, which works only in a function that
    // returns void.
    void SetUp() override { KORVANE_MAKE_CATALOGUE(m_catalogue, engine()); }

    QString dbPath() const { return m_catalogue.location(); }
    bool onServer() const { return m_catalogue.onServer(); }

    void addComponents(const std::vector<ComponentRow>& rows)
    {
        auto database = catalogue::CatalogueDatabase::open(dbPath());
        db::Statement insert = database->connection().prepare(QStringLiteral(
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION) VALUES (?, ?, ?, ?, ?)"));
        // One transaction for all rows, so another connection sees either none of them or the
        // whole list.
        db::Transaction transaction(database->connection());
        for (const ComponentRow& row : rows) {
            insert.bind(1, row.type);
            insert.bind(2, row.marking);
            insert.bind(3, row.package);
            insert.bind(4, row.function);
            insert.bind(5, row.description);
            insert.run();
        }
        transaction.commit();
    }

    void addPackages(const QStringList& names, const QByteArray& image = {})
    {
        auto database = catalogue::CatalogueDatabase::open(dbPath());
        db::Statement insert
            = database->connection().prepare(QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES (?, ?)"));
        for (const QString& name : names) {
            insert.bind(1, name);
            // A null image, the default, is stored as NULL, while an empty but non-null one is
            // passed on as a value.
            insert.bind(2, image.isNull() ? QVariant() : QVariant(image));
            insert.run();
        }
    }

    // A statement run by another connection, as another program would, on the catalogue made
    // first when it is not there yet.
    void executeElsewhere(const QString& sql)
    {
        catalogue::CatalogueDatabase::open(dbPath());
        // OpenExisting expects a catalogue to be there, hence the open before it.
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        other->execute(sql);
    }

    FreshCatalogue m_catalogue;
};

} // namespace korvane::testing
