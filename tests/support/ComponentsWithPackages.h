#pragma once

#include "catalogue/db/Database.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>

namespace korvane::testing {

// A component as the narrowed searches' tests need it: its type, its marking code and its
// package, which std::nullopt leaves null.
struct ComponentWithPackage
{
    const char* type;
    const char* marking;
    std::optional<const char*> package;
};

// Adds the rows to the component table, their other columns null.
inline void addComponentsWithPackages(db::Connection& connection, std::initializer_list<ComponentWithPackage> rows)
{
    db::Statement insert
        = connection.prepare(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES (?, ?, ?)"));
    for (const ComponentWithPackage& row : rows) {
        insert.bind(1, QString::fromUtf8(row.type));
        insert.bind(2, QString::fromUtf8(row.marking));
        insert.bind(3, row.package ? QVariant(QString::fromUtf8(*row.package)) : QVariant());
        insert.run();
        insert.reset();
    }
}

} // namespace korvane::testing
