#pragma once

#include "catalogue/dataset/Field.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::db {
class Connection;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

class RowOrder;

struct LocateOptions
{
    bool partialKey = false;
};

// Finds the row a Locate asks for, comparing byte by byte as the order does: by the snapshot's
// keys where they are the columns asked for (a binary search over the order's first key column,
// a hash over all of them), else by asking the engine.
class Locator
{
public:
    // A dataset's fields, its connection and table; keyFields: the columns whose values the
    // dataset's order keeps, in the order's order.
    Locator(Field::Owner& fields, db::Connection& connection, const db::TableDef& table, const QStringList& keyFields);

    struct Found
    {
        // Empty when the row was found by its rowid only: its position is looked up when someone
        // asks for it, which an import that locates every row of a file never does.
        std::optional<std::size_t> position;
        std::int64_t rowid = 0;
    };

    // columns: one name or several separated by ";"; a value for each. Nothing without a match.
    std::optional<Found> find(
        RowOrder& order, const QString& columns, const QVariantList& values, LocateOptions options);

private:
    struct Plan
    {
        QString columns;
        QStringList names; // as the table names them
        std::vector<int> keyPosition; // where each name stands among the key fields, -1 if not one
        bool onKeys = false;
    };
    const Plan& plan(const QString& columns);
    std::optional<std::size_t> findBySql(
        const RowOrder& order, const QStringList& names, const QVariantList& values, LocateOptions options);

    Field::Owner& m_fields;
    db::Connection& m_connection;
    const db::TableDef& m_table;
    QStringList m_keyFields;
    std::optional<Plan> m_plan;
};

// Column names given as one text, separated by ";".
QStringList splitFieldNames(const QString& names);

} // namespace korvane::dataset
