#pragma once

#include <QByteArrayView>
#include <memory>

namespace korvane::db {

class Connection;
class Statement;

// Whether the component table holds a (type, marking) pair, as it stands now: another program
// may have added it since a snapshot read its order. Null counts as the empty text, as in Locate.
class TablePresence
{
public:
    explicit TablePresence(Connection& connection);
    ~TablePresence();
    TablePresence(const TablePresence&) = delete;
    TablePresence& operator=(const TablePresence&) = delete;

    // The texts as their UTF-8 bytes, which the query takes as they are.
    bool contains(QByteArrayView type, QByteArrayView marking);

private:
    Connection& m_connection;
    // One query for each of the pairs' kinds: either text empty or not.
    std::unique_ptr<Statement> m_queries[4];
};

} // namespace korvane::db
