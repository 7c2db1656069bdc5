#pragma once

#include <QString>
#include <QStringList>

namespace korvane::db {
class Statement;
} // namespace korvane::db

namespace korvane::search {

// A statement as data: its SQL and the texts bound to its parameters, in order.
struct BoundStatement
{
    QString sql;
    QStringList parameters;

    // Binds the parameters to a statement prepared from sql.
    void bindTo(db::Statement& statement) const;

    friend bool operator==(const BoundStatement&, const BoundStatement&) = default;
};

} // namespace korvane::search
