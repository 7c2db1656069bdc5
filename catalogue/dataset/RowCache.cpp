/*
 * Serves rows by rowid from a map and reads a missing one through the statement that open()
 * prepares, so open() must come before fetch() or readAgain(). Edited rows enter through
 * remember(), with blob content turned into lengths. A queue of rowids decides what is evicted:
 * oldest entry first, whether or not the row was used since. Blob content goes through readBlob()
 * and is not kept.
 */
#include "catalogue/dataset/RowCache.h"

#include "catalogue/dataset/DamageReport.h"
#include "catalogue/dataset/Field.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <QStringList>

namespace korvane::dataset {

namespace {

constexpr std::size_t capacity = 1024;

} // namespace

RowCache::RowCache(db::Connection& connection, const db::TableDef& table, DamageReport& damage)
    : m_connection(connection)
    , m_table(table)
    , m_damage(damage)
{ }

// Defined here because deleting the statements needs db::Statement complete, and the header only
// declares it.
RowCache::~RowCache() = default;

void RowCache::open()
{
    m_rows.clear();
    m_order.clear();
    QStringList cached;
    // The columns follow the order of the table's fields, so that result column i belongs to field
    // i in read().
    for (const db::FieldDef& field : m_table.fields)
        cached << (field.kind == db::FieldKind::Blob ? m_connection.sql().contentLength(field.name)
                                                     : m_connection.sql().readable(field));
    m_fetch = std::make_unique<db::Statement>(
        m_connection, rowByRowid(m_connection.sql(), m_table, cached.join(QStringLiteral(", "))));
}

void RowCache::close()
{
    m_rows.clear();
    m_order.clear();
    m_fetch.reset();
    m_blobReads.clear();
}

// The oldest rows go first; the order queue may still name rows dropped since, which is harmless.
void RowCache::makeRoom()
{
    // Each cached rowid has an entry in the queue, so a full map never meets an empty queue. The
    // second limit, 4096 entries, bounds what drop() and readAgain() leave behind: one row read
    // again many times adds an entry each time.
    while (m_rows.size() >= capacity || m_order.size() >= 4 * capacity) {
        m_rows.erase(m_order.front());
        m_order.pop_front();
    }
}

void RowCache::remember(std::int64_t rowid, const Row& row)
{
    if (auto it = m_rows.find(rowid); it != m_rows.end()) {
        it->second = forCache(row);
        return;
    }
    makeRoom();
    m_order.push_back(rowid);
    m_rows.emplace(rowid, forCache(row));
}

void RowCache::drop(std::int64_t rowid)
{
    // The order queue may keep the rowid; evicting an absent row is harmless.
    m_rows.erase(rowid);
}

const RowCache::Row& RowCache::fetch(std::int64_t rowid)
{
    if (auto it = m_rows.find(rowid); it != m_rows.end())
        return it->second;
    bool found = false;
    return read(rowid, found);
}

bool RowCache::readAgain(std::int64_t rowid)
{
    // emplace() in read() does not replace an existing row, so the old values must go first.
    m_rows.erase(rowid);
    bool found = false;
    read(rowid, found);
    return found;
}

const RowCache::Row& RowCache::read(std::int64_t rowid, bool& found)
{
    makeRoom();
    const std::vector<db::FieldDef>& fields = m_table.fields;
    Row row(fields.size());
    m_fetch->bindInt64(1, rowid);
    // A row the file can no longer give reads as empty: one damaged row must not take the rows
    // around it with it. So does a row another program deleted since the open, which is no damage.
    bool missing = false;
    try {
        if (m_fetch->step()) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = fields[i].kind == db::FieldKind::Blob ? m_fetch->value(int(i))
                                                               : heldValue(fields[i], m_fetch->value(int(i)));
        } else {
            missing = true;
        }
    } catch (const std::exception& error) {
        m_fetch->reset();
        if (!db::isDamage(error))
            throw;
        m_damage.note(static_cast<const db::Failure&>(error));
        // Columns read before the failure are blanked too, so no half-read row is cached.
        row.assign(fields.size(), QVariant());
    }
    m_fetch->reset();
    // A damaged row still counts as found, though blank; only a statement that gives no row makes
    // this false.
    found = !missing;
    if (missing)
        m_damage.noteIfListed(rowid);
    m_order.push_back(rowid);
    return m_rows.emplace(rowid, std::move(row)).first->second;
}

RowCache::Row RowCache::forCache(const Row& row) const
{
    Row cached = row;
    // Null stays null, so a missing blob differs from an empty one, whose length is 0. The row
    // must still hold the content: for a row already in cache form this would measure the length
    // value instead.
    for (std::size_t i = 0; i < cached.size(); ++i)
        if (m_table.fields[i].kind == db::FieldKind::Blob && !cached[i].isNull())
            cached[i] = QVariant::fromValue<qlonglong>(cached[i].toByteArray().size());
    return cached;
}

QVariant RowCache::readBlob(std::int64_t rowid, int field)
{
    if (m_blobReads.empty())
        m_blobReads.resize(m_table.fields.size());
    const db::FieldDef& column = m_table.fields[std::size_t(field)];
    auto& read = m_blobReads[std::size_t(field)];
    if (!read)
        read = std::make_unique<db::Statement>(m_connection, rowByRowid(m_connection.sql(), m_table, column.name));
    read->bindInt64(1, rowid);
    QVariant value;
    if (read->step())
        value = heldValue(column, read->value(0));
    read->reset();
    return value;
}

} // namespace korvane::dataset
