/*
 * Decides whether a row that a dataset lists but its table does not give is damage or an ordinary
 * deletion, and keeps the first failure found. noteIfListed and throwIfListed both ask
 * listedButMissing, which tries the cheap answers before it looks in the index. The Owner supplies
 * what the dataset knows: whether its order is current and the key it listed the row under.
 */
#include "catalogue/dataset/DamageReport.h"

#include "catalogue/dataset/RowOrder.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <QCoreApplication>
#include <algorithm>

namespace korvane::dataset {

namespace {

// Where each of the columns stands among the keys; nothing when one of them is not a key.
std::optional<std::vector<int>> placesAmong(const QStringList& columns, const QStringList& keys)
{
    // In the order of columns, not of keys: index columns B, A among the keys A, B give 1, 0.
    std::vector<int> places;
    for (const QString& column : columns) {
        const auto at = std::find_if(keys.begin(), keys.end(),
            [&](const QString& key) { return key.compare(column, Qt::CaseInsensitive) == 0; });
        if (at == keys.end())
            return std::nullopt;
        places.push_back(int(at - keys.begin()));
    }
    return places;
}

} // namespace

DamageReport::DamageReport(
    Owner& dataset, db::Connection& connection, const db::TableDef& table, const QStringList& keyFields)
    : m_dataset(dataset)
    , m_connection(connection)
    , m_table(table)
    , m_index(connection, table)
    , m_indexKeys(placesAmong(m_index.columns(), keyFields))
{ }

DamageReport::~DamageReport() = default;

void DamageReport::clear()
{
    m_failure.reset();
}

void DamageReport::note(const db::Failure& failure)
{
    // A later failure neither replaces the first nor is told again until clear() is called.
    if (m_failure)
        return;
    m_failure = std::make_unique<db::Failure>(failure);
    m_dataset.tellDamage(failure.message());
}

void DamageReport::noteIfListed(std::int64_t rowid)
{
    if (listedButMissing(rowid))
        note(missingRow());
}

void DamageReport::throwIfListed(std::int64_t rowid)
{
    if (!listedButMissing(rowid))
        return;
    const db::Failure failure = missingRow();
    // Noted before it is thrown, so the damage stays on record even if a caller catches the
    // exception.
    note(failure);
    throw failure;
}

std::optional<QVariantList> DamageReport::listedKey(const RowOrder& order, std::int64_t rowid) const
{
    if (!m_indexKeys)
        return std::nullopt;
    return order.keyOf(rowid, *m_indexKeys);
}

bool DamageReport::listedButMissing(std::int64_t rowid)
{
    if (!m_connection.missingRowIsDamage()) {
        m_dataset.noteUnseenChange();
        return false;
    }
    // Nobody changed the table since its order was read from the index, which listed the row.
    if (m_dataset.snapshotIsCurrent())
        return true;
    const auto key = m_dataset.listedKey(rowid);
    // Without the index's key the question cannot be put to the index, and the row is not called
    // damaged on a guess.
    if (!key)
        return false;
    try {
        // Still in the index but not in the table means damage; gone from both means that another
        // program deleted it.
        return m_index.lists(rowid, *key);
    } catch (const std::exception& error) {
        // Damage that even the index cannot be read past is damage all the same.
        if (db::isDamage(error))
            return true;
        throw;
    }
}

db::Failure DamageReport::missingRow() const
{
    const QString reason
        = QCoreApplication::translate("korvane::dataset", "表 %1 的索引列出的行在表中读不到").arg(m_table.name);
    return db::Failure(
        db::FailureKind::Corrupt, db::failureMessage(db::FailureKind::Corrupt, m_connection.where(), reason), reason);
}

} // namespace korvane::dataset
