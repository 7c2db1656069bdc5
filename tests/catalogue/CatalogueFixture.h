/*
 * Fills a temporary catalogue file for tests. Each helper opens the catalogue by path, runs one
 * prepared insert per row and lets its own connection go on return.
 */
#pragma once

#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Sqlite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace korvane::testing {

struct ComponentRow
{
    QString type;
    // Members left out stay null strings, not empty ones, and are bound as they are.
    QString marking = {};
    QString package = {};
    QString function = {};
    QString description = {};
};

// A fresh catalogue file in a temporary folder.
class CatalogueTest : public ::testing::Test
{
protected:
    QString dbPath() const { return m_dir.filePath(QStringLiteral("ktz.mdb")); }

    void addComponents(const std::vector<ComponentRow>& rows)
    {
        auto database = catalogue::CatalogueDatabase::open(dbPath());
        // Declared after database, so it is destroyed first, while its connection still exists.
        sqlite::Statement insert = database->connection().prepare(QStringLiteral(
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION) VALUES (?, ?, ?, ?, ?)"));
        for (const ComponentRow& row : rows) {
            insert.bind(1, row.type);
            insert.bind(2, row.marking);
            insert.bind(3, row.package);
            insert.bind(4, row.function);
            insert.bind(5, row.description);
            insert.run();
        }
    }

    void addPackages(const QStringList& names, const QByteArray& image = {})
    {
        auto database = catalogue::CatalogueDatabase::open(dbPath());
        sqlite::Statement insert
            = database->connection().prepare(QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES (?, ?)"));
        for (const QString& name : names) {
            insert.bind(1, name);
            // A null array is bound as an invalid QVariant, while an empty but non-null one, such
            // as QByteArray(""), is bound as bytes.
            insert.bind(2, image.isNull() ? QVariant() : QVariant(image));
            insert.run();
        }
    }

    // QTemporaryDir deletes the folder and the catalogue in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace korvane::testing
