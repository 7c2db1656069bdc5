#pragma once

#include <functional>

namespace korvane::db {

class Statement;

// A whole table read in key order, as it is in one state, from one statement the engine streams
// (Connection::streamTable).
class TableStream
{
public:
    virtual ~TableStream() = default;
    // Gives each row in turn to visit while the statement stands on it, its columns read by
    // isNull, utf8, text and value. What visit throws ends the read.
    virtual void read(const std::function<void(const Statement& row)>& visit) = 0;
};

} // namespace korvane::db
