#pragma once

#include "catalogue/db/Database.h"

#include <optional>

namespace korvane::db {

// Reads that must see one state of the catalogue: a read transaction of their own, unless the
// connection is in a transaction already, whose state they then share and which they leave as
// it is. Left without commit(), the transaction of its own is rolled back.
class ConsistentRead
{
public:
    explicit ConsistentRead(Connection& connection)
    {
        if (!connection.inTransaction())
            m_transaction.emplace(connection, Transaction::Kind::Read);
    }

    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
    }

private:
    std::optional<Transaction> m_transaction;
};

} // namespace korvane::db
