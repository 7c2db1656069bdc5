#pragma once

#include "catalogue/CatalogueDatabase.h"
#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/QueryDataset.h"
#include "catalogue/dataset/TableDataset.h"

#include <memory>

namespace korvane::catalogue {

// The connection and the datasets every part of the program reaches the data through, with
// their settings. The datasets go before the connection they read.
struct CatalogueObjects
{
    std::unique_ptr<CatalogueDatabase> ADOConnection1;
    std::unique_ptr<dataset::TableDataset> ADOTable1; // Component, in type order
    std::unique_ptr<dataset::QueryDataset> ADOQuery1; // the last search's rows; closed until the first search
    std::unique_ptr<dataset::TableDataset> ADOTable2; // Package, in name order
    std::unique_ptr<dataset::DataSource> DataSource1; // lookup page; starts on ADOTable1, no AutoEdit
    std::unique_ptr<dataset::DataSource> DataSource2; // package page; ADOTable2, AutoEdit

    // Whether the two tables are opened, their snapshots read: a command that shows neither and
    // writes with statements of its own leaves them closed, never reading every key of the table.
    enum class Tables { Opened, Closed };

    // Opens the catalogue (a file or a database on a server, made when missing) and its two tables.
    // Throws korvane::Error.
    static CatalogueObjects open(const QString& path, Purpose purpose = Purpose::Edit);
    // The two tables of a catalogue already opened.
    static CatalogueObjects open(std::unique_ptr<CatalogueDatabase> database, Tables tables = Tables::Opened);

    CatalogueObjects() = default;
    CatalogueObjects(CatalogueObjects&&) = default;
    CatalogueObjects& operator=(CatalogueObjects&&) = default;
    ~CatalogueObjects();
};

} // namespace korvane::catalogue
