/*
 * Runs the statements that change the table; update() and remove() put the old values into their
 * conditions, so a row changed meanwhile is left alone. An edit begins with readWhole(), which
 * gives both the values to edit and the raw ones, and ends with update(), which needs those raw
 * values back. The statements for reading, inserting and deleting one row are prepared on first
 * use and kept until close(), after which the next call prepares them again.
 */
#include "catalogue/dataset/RowWriter.h"

#include "catalogue/dataset/Field.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"

#include <QStringList>
#include <algorithm>

namespace korvane::dataset {

RowWriter::RowWriter(db::Connection& connection, const db::TableDef& table)
    : m_connection(connection)
    , m_table(table)
{ }

RowWriter::~RowWriter() = default;

void RowWriter::close()
{
    m_readWhole.reset();
    m_insert.reset();
    m_delete.reset();
}

std::optional<RowWriter::Row> RowWriter::readWhole(std::int64_t rowid, Row& stored)
{
    const db::Dialect& sql = m_connection.sql();
    if (!m_readWhole)
        m_readWhole
            = std::make_unique<db::Statement>(m_connection, rowByRowid(sql, m_table, readableColumns(sql, m_table)));
    const std::size_t columns = m_table.fields.size();
    Row row(columns);
    stored.assign(columns, QVariant());
    m_readWhole->bindInt64(1, rowid);
    bool found = false;
    try {
        found = m_readWhole->step();
        if (found) {
            for (std::size_t i = 0; i < columns; ++i) {
                // The raw value is kept because update() compares it with the table, where a
                // converted value could fail to match an unchanged column.
                stored[i] = m_readWhole->value(int(i));
                row[i] = heldValue(m_table.fields[i], stored[i]);
            }
        }
    } catch (...) {
        // Reset before rethrowing, as the statement is kept for the next call.
        m_readWhole->reset();
        throw;
    }
    m_readWhole->reset();
    if (!found)
        return std::nullopt;
    return row;
}

std::int64_t RowWriter::insert(const Row& values)
{
    if (!m_insert) {
        QStringList names;
        for (const db::FieldDef& field : m_table.fields)
            names << field.name;
        m_insert = std::make_unique<db::Statement>(m_connection, m_connection.sql().insert(m_table.name, names));
    }
    return db::insertRow(m_connection, *m_insert, m_table.name, values);
}

RowWriter::Outcome RowWriter::update(std::int64_t rowid, const Row& values, const Row& original)
{
    const db::Dialect& sql = m_connection.sql();
    QStringList assignments;
    QStringList unchangedElsewhere;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QVariant before = heldValue(m_table.fields[i], original[i]);
        // Both sides are in held form, so a column that differs only in its stored form is no
        // change. Null is compared apart because a null QString equals an empty one.
        if (values[i] != before || values[i].isNull() != before.isNull()) {
            assignments << QStringLiteral("%1 = ?").arg(m_table.fields[i].name);
            unchangedElsewhere << sql.unchanged(m_table.fields[i]);
            changed.push_back(i);
        }
    }
    // Without this return the statement would have an empty SET list.
    if (changed.empty())
        return Outcome::Unchanged;
    db::Statement update(m_connection, QStringLiteral("UPDATE %1 SET %2 %3 AND %4")
                                           .arg(m_table.name, assignments.join(QStringLiteral(", ")), whereRowid(sql),
                                               unchangedElsewhere.join(QStringLiteral(" AND "))));
    // Parameters follow the text: with two changed columns, 1 and 2 are the new values, 3 the
    // rowid, 4 and 5 the originals.
    int index = 1;
    for (std::size_t i : changed)
        update.bind(index++, values[i]);
    update.bindInt64(index++, rowid);
    for (std::size_t i : changed)
        update.bind(index++, original[i]);
    update.run();
    return m_connection.changes() == 0 ? Outcome::RowGone : Outcome::Written;
}

bool RowWriter::remove(std::int64_t rowid, const Row& shown)
{
    if (!m_delete) {
        const db::Dialect& sql = m_connection.sql();
        QStringList unchanged;
        // Unlike update(), this checks every column, since a delete loses them all.
        for (const db::FieldDef& field : m_table.fields)
            unchanged << sql.stillReads(field);
        m_delete = std::make_unique<db::Statement>(
            m_connection, QStringLiteral("DELETE FROM %1 %2 AND %3")
                              .arg(m_table.name, whereRowid(sql), unchanged.join(QStringLiteral(" AND "))));
    }
    int index = 1;
    m_delete->bindInt64(index++, rowid);
    // shown needs one value for each field, in field order: after the rowid at 1, field 0 is bound
    // at 2.
    for (const QVariant& value : shown)
        m_delete->bind(index++, value);
    m_delete->run();
    return m_connection.changes() != 0;
}

void RowWriter::removeAll(std::vector<std::int64_t> rowids, bool wholeTable)
{
    // rowids is not consulted here: with a partial list, true would still delete rows it does not
    // name.
    if (wholeTable) {
        m_connection.deleteAll(m_table.name);
        return;
    }
    // In the order of the file, not of the keys: each page is visited once.
    std::sort(rowids.begin(), rowids.end());
    m_connection.deleteRows(m_table.name, rowids);
}

} // namespace korvane::dataset
