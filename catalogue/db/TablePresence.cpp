/*
 * Looks a pair up in the component table with up to four queries, each built when first needed and
 * kept for later calls. They run on the connection given at construction, which must outlive this
 * object.
 */
#include "catalogue/db/TablePresence.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

namespace korvane::db {

TablePresence::TablePresence(Connection& connection)
    : m_connection(connection)
{ }

// Defined here because deleting the queries needs Statement as a complete type.
TablePresence::~TablePresence() = default;

bool TablePresence::contains(QByteArrayView type, QByteArrayView marking)
{
    // Type "R" with an empty marking gives 2, the query whose marking condition takes no
    // parameter.
    const int variant = (type.isEmpty() ? 1 : 0) | (marking.isEmpty() ? 2 : 0);
    auto& query = m_queries[variant];
    if (!query) {
        const QString parameter = m_connection.sql().bytewise(QStringLiteral("?"));
        const auto condition = [&](ComponentColumn column, bool empty) {
            const QString& name = componentField(column).name;
            return empty ? QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(name)
                         : QStringLiteral("%1 = %2").arg(name, parameter);
        };
        query = std::make_unique<Statement>(
            m_connection, QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 LIMIT 1")
                              .arg(componentTable().name, condition(ComponentColumn::Type, type.isEmpty()),
                                  condition(ComponentColumn::Marking, marking.isEmpty())));
    }
    // An empty text has no placeholder, so marking is parameter 1 when type is empty and 2
    // otherwise.
    int index = 1;
    if (!type.isEmpty())
        query->bindUtf8(index++, type);
    if (!marking.isEmpty())
        query->bindUtf8(index, marking);
    const bool found = query->step();
    query->reset();
    return found;
}

} // namespace korvane::db
