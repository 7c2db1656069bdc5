#pragma once

#include "catalogue/dataset/IndexListing.h"

#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::db {
class Connection;
class Failure;
struct TableDef;
} // namespace korvane::db

namespace korvane::dataset {

class RowOrder;

// Rows of a dataset's snapshot that the catalogue can no longer give because a page of its table
// is damaged. Such a row reads as blank, so that the rows around it still show; the first failure
// since the open is kept, and the dataset's damageFound() tells of it once. A row that another
// program deleted is no damage: it is gone from the table's index too. Where the engine's missing
// rows are never damage (a server), such a row is a change the dataset's snapshot did not see.
class DamageReport
{
public:
    // What a report asks of the dataset whose rows it tells of.
    class Owner
    {
    public:
        // Nobody changed the table since the dataset's order was read.
        virtual bool snapshotIsCurrent() = 0;
        // A row the dataset lists is gone, though nothing said that the table changed.
        virtual void noteUnseenChange() = 0;
        // The values of the table's index columns under which the dataset listed a row.
        virtual std::optional<QVariantList> listedKey(std::int64_t rowid) const = 0;
        // Tells, once, of the damage first found since the open.
        virtual void tellDamage(const QString& message) = 0;

    protected:
        ~Owner() = default;
    };

    // A dataset, its connection and table; keyFields: the columns whose values its order keeps.
    DamageReport(Owner& dataset, db::Connection& connection, const db::TableDef& table, const QStringList& keyFields);
    ~DamageReport();
    DamageReport(const DamageReport&) = delete;
    DamageReport& operator=(const DamageReport&) = delete;

    void clear();
    const db::Failure* failure() const { return m_failure.get(); }
    void note(const db::Failure& failure);

    // For a row the table did not give: noted as damage when the table's index still lists it.
    void noteIfListed(std::int64_t rowid);
    // The same for a row that an edit or a delete needs: thrown as well.
    void throwIfListed(std::int64_t rowid);

    // The values of the table's index columns under which an order lists a row; nothing when
    // its keys are not those columns.
    std::optional<QVariantList> listedKey(const RowOrder& order, std::int64_t rowid) const;

private:
    bool listedButMissing(std::int64_t rowid);
    db::Failure missingRow() const;

    Owner& m_dataset;
    db::Connection& m_connection;
    const db::TableDef& m_table;
    IndexListing m_index;
    std::optional<std::vector<int>> m_indexKeys; // where each index column stands among the keys
    std::unique_ptr<db::Failure> m_failure;
};

} // namespace korvane::dataset
