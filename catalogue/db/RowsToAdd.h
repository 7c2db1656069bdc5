#pragma once

#include <QVariant>
#include <vector>

namespace korvane::db {

// The rows Connection::addRows is given, one at a time in their order.
class RowsToAdd
{
public:
    virtual ~RowsToAdd() = default;

    // The next row's values in the table's column order, as Statement::bind takes them (Utf8Text
    // for a text given as its bytes), valid until the next call; false after the last row. Throws
    // what keeps the row from being written.
    virtual bool next(std::vector<QVariant>& values) = 0;
    // From the first row again: an engine that added the rows in bulk looks for the one it refused
    // a row at a time.
    virtual void restart() = 0;
};

} // namespace korvane::db
