/*
 * Builds one connected set of data objects over an opened catalogue: two table datasets, a query
 * dataset and two data sources, sharing the one database connection. The path overload opens the
 * database and hands it to the other, which takes ownership and wires everything.
 */
#include "catalogue/CatalogueObjects.h"

#include "catalogue/db/Schema.h"

namespace korvane::catalogue {

CatalogueObjects CatalogueObjects::open(const QString& path, Purpose purpose)
{
    // A refused or missing catalogue throws here, before any dataset exists.
    return open(CatalogueDatabase::open(path, purpose));
}

CatalogueObjects CatalogueObjects::open(std::unique_ptr<CatalogueDatabase> database, Tables tables)
{
    CatalogueObjects objects;
    objects.ADOConnection1 = std::move(database);
    // Taken through the new owner, because the move above left the parameter null.
    db::Connection& connection = objects.ADOConnection1->connection();

    objects.ADOTable1 = std::make_unique<dataset::TableDataset>(connection, db::componentTable(),
        db::componentField(db::ComponentColumn::Type).name,
        QStringList {db::componentField(db::ComponentColumn::Marking).name});
    objects.ADOTable1->setObjectName(QStringLiteral("ADOTable1"));
    objects.ADOQuery1 = std::make_unique<dataset::QueryDataset>(connection, db::componentTable());
    objects.ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    // A plain pointer to a heap object, so it stays valid when the set is returned by value.
    objects.ADOQuery1->setSearchSource(objects.ADOTable1.get());
    objects.ADOTable2 = std::make_unique<dataset::TableDataset>(
        connection, db::packageTable(), db::packageField(db::PackageColumn::Package).name, QStringList {});
    objects.ADOTable2->setObjectName(QStringLiteral("ADOTable2"));

    objects.DataSource1 = std::make_unique<dataset::DataSource>();
    objects.DataSource1->setObjectName(QStringLiteral("DataSource1"));
    objects.DataSource1->setAutoEdit(false);
    objects.DataSource1->setDataSet(objects.ADOTable1.get());
    objects.DataSource2 = std::make_unique<dataset::DataSource>();
    objects.DataSource2->setObjectName(QStringLiteral("DataSource2"));
    objects.DataSource2->setAutoEdit(true);
    objects.DataSource2->setDataSet(objects.ADOTable2.get());

    // Otherwise both tables are returned wired but closed; the query is left unopened either way.
    if (tables == Tables::Opened) {
        objects.ADOTable1->open();
        objects.ADOTable2->open();
    }
    return objects;
}

// The connection is not reset in the body, so it outlives the datasets that use it.
CatalogueObjects::~CatalogueObjects()
{
    // Data sources let go of their datasets before those go.
    DataSource1.reset();
    DataSource2.reset();
    ADOTable1.reset();
    ADOQuery1.reset();
    ADOTable2.reset();
}

} // namespace korvane::catalogue
