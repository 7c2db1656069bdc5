#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::db {

// The rows Connection::mergeRows is given, in their order, and what it tells of them as it goes.
// Rows are counted from 0.
class RowsToMerge
{
public:
    virtual ~RowsToMerge() = default;

    virtual std::size_t size() const = 0;
    // The row's type and marking as their UTF-8 bytes, the empty text for null: what the merge
    // compares, byte by byte, with the table's pairs.
    virtual QByteArrayView type(std::size_t row) const = 0;
    virtual QByteArrayView marking(std::size_t row) const = 0;
    // The row's values in the table's column order, as a post would store them; throws the
    // failure such a post would give.
    virtual void values(std::size_t row, std::vector<QVariant>& into) = 0;

    // The merge comes to a row; it is done with it as far as it goes now; what it did may show.
    virtual void reached(std::size_t row) = 0;
    virtual void passed(std::size_t row) = 0;
    virtual void showNow() = 0;
    // A row the merge added, now in the table: its rowid, type and marking.
    virtual void added(std::int64_t rowid, const QVariant& type, const QVariant& marking) = 0;
};

} // namespace korvane::db
