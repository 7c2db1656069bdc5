/*
 * Chooses the cheapest way to answer a Locate and runs it. find takes the plan for the column
 * text, which says where each name stands among the key fields, then uses the binary search, the
 * hash or an SQL query. The first and last give a position in the order, from which the rowid is
 * read; the hash gives a rowid alone. Values are compared as text in all three, and a null value
 * counts as the empty text.
 */
#include "catalogue/dataset/Locator.h"

#include "catalogue/dataset/RowOrder.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <algorithm>
#include <unordered_set>

namespace korvane::dataset {

// Keeps order and repeats, and drops blank parts: "A; B;;" gives "A" and "B".
QStringList splitFieldNames(const QString& names)
{
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

// fields, connection and table are kept by reference and must outlive the locator; keyFields is
// copied.
Locator::Locator(
    Field::Owner& fields, db::Connection& connection, const db::TableDef& table, const QStringList& keyFields)
    : m_fields(fields)
    , m_connection(connection)
    , m_table(table)
    , m_keyFields(keyFields)
{ }

// The cache holds one plan, compared by the exact text of columns. The reference returned is good
// until a call with other columns replaces it.
const Locator::Plan& Locator::plan(const QString& columns)
{
    // An import locates with the same columns once a row: they are looked at once.
    if (m_plan && m_plan->columns == columns)
        return *m_plan;
    Plan plan;
    plan.columns = columns;
    // With key fields A and B, "b;A" gives the positions 1 and 0; case does not matter here.
    for (const QString& name : splitFieldNames(columns)) {
        plan.names << m_fields.fieldByName(name).fieldName();
        const auto at = std::find_if(m_keyFields.begin(), m_keyFields.end(),
            [&](const QString& key) { return key.compare(name, Qt::CaseInsensitive) == 0; });
        plan.keyPosition.push_back(at == m_keyFields.end() ? -1 : int(at - m_keyFields.begin()));
    }
    plan.onKeys = !m_keyFields.isEmpty()
                  && std::find(plan.keyPosition.begin(), plan.keyPosition.end(), -1) == plan.keyPosition.end();
    m_plan = std::move(plan);
    return *m_plan;
}

std::optional<Locator::Found> Locator::find(
    RowOrder& order, const QString& columns, const QVariantList& values, LocateOptions options)
{
    const Plan& plan = this->plan(columns);
    const QStringList& names = plan.names;
    if (names.isEmpty() || names.size() != values.size())
        throw Error(QCoreApplication::translate("korvane::dataset", "查找时列“%1”的每一列都需要一个值").arg(columns));

    std::optional<std::size_t> found;
    // Only the first key column is sorted throughout the order, so only it can be searched this
    // way, whole or by prefix.
    if (plan.onKeys && names.size() == 1 && plan.keyPosition.front() == 0) {
        found = order.keys().findInOrder(order.rows(), values.front().toString(), options.partialKey);
    } else if (plan.onKeys && !options.partialKey && names.size() == m_keyFields.size()) {
        // The hash covers whole records in key order, so values are put there first: for "B;A"
        // with x and y, ordered becomes y, x. A prefix cannot be hashed, which is why partialKey
        // goes to the engine.
        std::vector<QString> ordered(std::size_t(m_keyFields.size()));
        for (int i = 0; i < names.size(); ++i)
            ordered[std::size_t(plan.keyPosition[std::size_t(i)])] = values[i].toString();
        if (const auto rowid = order.keys().findEqual(order.rows(), ordered))
            return Found {std::nullopt, *rowid};
        return std::nullopt;
    } else {
        found = findBySql(order, names, values, options);
    }
    if (!found)
        return std::nullopt;
    return Found {found, order[*found].rowid};
}

std::optional<std::size_t> Locator::findBySql(
    const RowOrder& order, const QStringList& names, const QVariantList& values, LocateOptions options)
{
    // Byte by byte, as the order and the other ways of finding a row compare.
    db::Connection& connection = m_connection;
    const db::Dialect& sql = connection.sql();
    const QString parameter = sql.bytewise(QStringLiteral("?"));
    QStringList conditions;
    // The names come from the dataset's fields, not from the caller's text, and the values are
    // bound. coalesce lets an empty value find null columns, as the key records do by storing null
    // as empty text.
    for (const QString& column : names) {
        if (options.partialKey)
            conditions << QStringLiteral(
                "(CASE WHEN %2 = '' THEN coalesce(%1, '') = '' ELSE substr(%1, 1, length(%2)) = %2 END)")
                              .arg(column, parameter);
        else
            conditions << QStringLiteral("coalesce(%1, '') = %2").arg(column, parameter);
    }
    db::Statement query(connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                        .arg(sql.rowid(), m_table.name, conditions.join(QStringLiteral(" AND "))));
    // A partial condition has three parameter marks for each column, so two columns take 1 to 3
    // and 4 to 6; an exact one has a single mark.
    int index = 1;
    for (const QVariant& value : values) {
        const QString text = value.toString();
        query.bindText(index++, text);
        if (options.partialKey) {
            query.bindText(index++, text);
            query.bindText(index++, text);
        }
    }
    // The query sets no order, so the matching rowids are gathered first and the dataset's order
    // then decides which is first.
    std::unordered_set<std::int64_t> candidates;
    while (query.step())
        candidates.insert(query.int64(0));
    if (candidates.empty())
        return std::nullopt;
    // A match that the order does not list, such as a row added to the table since, is passed
    // over; if no candidate is listed, nothing is found.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (candidates.count(order[i].rowid))
            return i;
    return std::nullopt;
}

} // namespace korvane::dataset
