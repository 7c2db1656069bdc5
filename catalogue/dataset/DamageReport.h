#pragma once

#include "catalogue/dataset/IndexListing.h"

#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::db {
class Failure;
}

namespace korvane::dataset {

class Dataset;
class RowOrder;

// Rows of a dataset's snapshot that the catalogue can no longer give because a page of its table
// is damaged. Such a row reads as blank, so that the rows around it still show; the first failure
// since the open is kept, and the dataset's damageFound() tells of it once. A row that another
// program deleted is no damage: it is gone from the table's index too. Where the engine's missing
// rows are never damage (a server), such a row is a change the dataset's snapshot did not see.
class DamageReport
{
public:
    // keyFields: the columns whose values the dataset's order keeps.
    DamageReport(Dataset& dataset, const QStringList& keyFields);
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

    Dataset& m_dataset;
    IndexListing m_index;
    std::optional<std::vector<int>> m_indexKeys; // where each index column stands among the keys
    std::unique_ptr<db::Failure> m_failure;
};

} // namespace korvane::dataset
