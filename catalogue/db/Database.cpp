/*
 * Holds what the engines share: wording and recognising failures, inserting row by row, checking a
 * delete, binding values by type, and owning transactions. The engine's own work goes through
 * Connection, Dialect and Statement. A change the engine silently skipped shows as a missing rowid
 * in insertRow() or as rows left in requireDeleted(), and both throw the kind Dropped. Transaction
 * rolls back unfinished work when it goes, while WriteBatch tries to keep it and notes a loss in
 * m_lostWork.
 */
#include "catalogue/db/Database.h"

#include "catalogue/db/RowsToAdd.h"
#include "catalogue/db/Schema.h"

#include <QCoreApplication>

namespace korvane::db {

QString failureMessage(FailureKind kind, const QString& where, const QString& engineText)
{
    switch (kind) {
    case FailureKind::Busy:
        return QCoreApplication::translate("korvane::db", "%1 正被其他程序使用（%2），本次操作未能完成。请稍后再试。")
            .arg(where, engineText);
    case FailureKind::Full:
        return QCoreApplication::translate("korvane::db", "磁盘已满，无法写入%1（%2）。").arg(where, engineText);
    case FailureKind::Corrupt:
        return QCoreApplication::translate("korvane::db", "%1 已损坏（%2）。").arg(where, engineText);
    case FailureKind::ReadOnly:
        return QCoreApplication::translate("korvane::db", "%1 是只读的，不能写入（%2）。").arg(where, engineText);
    case FailureKind::CannotOpen:
        return QCoreApplication::translate("korvane::db", "无法打开%1（%2）。").arg(where, engineText);
    case FailureKind::InputOutput:
        return QCoreApplication::translate("korvane::db", "读写%1时出错（%2）。").arg(where, engineText);
    case FailureKind::Lost:
        return QCoreApplication::translate("korvane::db", "与%1的连接已断开（%2），本次操作未能完成。")
            .arg(where, engineText);
    case FailureKind::Rule:
        // A rule of the table the value breaks: the engine's own words say which.
        return engineText;
    case FailureKind::Dropped:
        return QCoreApplication::translate("korvane::db",
            "%1 没有做这次修改，也没有报错（%2）：可能是其他程序在表上设的触发器或规则忽略了它。本次操作未能完成。")
            .arg(where, engineText);
    // Leaves the switch for the general wording below it.
    case FailureKind::Other:
        break;
    }
    return QCoreApplication::translate("korvane::db", "%1 出错：%2").arg(where, engineText);
}

bool isDamage(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for an exception of another type, so such an
    // error counts as no damage instead of throwing.
    const auto* failure = dynamic_cast<const Failure*>(&error);
    return failure && failure->kind() == FailureKind::Corrupt;
}

Failure damageFound(const Connection& connection, const QString& what)
{
    // what is passed twice: inside the user's message, and alone as the engine text that Failure
    // keeps.
    return Failure(FailureKind::Corrupt, failureMessage(FailureKind::Corrupt, connection.where(), what), what);
}

Failure unreadableRow(const Connection& connection, const QString& table, std::int64_t rowid)
{
    return damageFound(connection,
        QCoreApplication::translate("korvane::db", "表 %1 中行号为 %2 的行已列出，却读不出来").arg(table).arg(rowid));
}

bool isBusy(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    return failure && failure->kind() == FailureKind::Busy;
}

bool isDropped(const std::exception& error)
{
    const auto* failure = dynamic_cast<const Failure*>(&error);
    return failure && failure->kind() == FailureKind::Dropped;
}

Failure changeDropped(const Connection& connection, const QString& what)
{
    return Failure(FailureKind::Dropped, failureMessage(FailureKind::Dropped, connection.where(), what), what);
}

std::int64_t insertRow(
    const Connection& connection, Statement& insert, const QString& table, const std::vector<QVariant>& values)
{
    // Parameters count from 1, so values[0] binds to the first question mark. The values must
    // stand in the order of the columns the INSERT was made with.
    for (std::size_t i = 0; i < values.size(); ++i)
        insert.bind(int(i) + 1, values[i]);
    const std::optional<std::int64_t> rowid = insert.insert();
    if (!rowid)
        throw changeDropped(connection, QCoreApplication::translate("korvane::db", "新行没有加入表 %1").arg(table));
    return *rowid;
}

std::int64_t insertEachRow(Connection& connection, const TableDef& table, RowsToAdd& rows, std::int64_t most)
{
    QStringList names;
    for (const FieldDef& field : table.fields)
        names << field.name;
    Statement insert = connection.prepare(connection.sql().insert(table.name, names));
    std::vector<QVariant> values;
    std::int64_t added = 0;
    // The limit is tested before next(), so no row is taken from rows and then dropped: with most
    // at 2, next() is called twice at the most. A negative most lifts the limit, and 0 adds
    // nothing.
    while ((most < 0 || added < most) && rows.next(values)) {
        insertRow(connection, insert, table.name, values);
        ++added;
    }
    return added;
}

void requireDeleted(Connection& connection, const QString& table, const std::vector<std::int64_t>& rowids)
{
    QString sql = connection.sql().countRows(table);
    // An empty list means the whole table, so a caller that deleted no particular rows must not
    // pass its empty list here: any row in the table would then throw.
    if (!rowids.empty()) {
        QString list;
        list.reserve(qsizetype(rowids.size()) * 8);
        for (const std::int64_t rowid : rowids) {
            if (!list.isEmpty())
                list += QLatin1Char(',');
            // The rowids are written into the statement as numbers, not bound, so their count
            // meets no limit on parameters, though the text grows with the list.
            list += QString::number(rowid);
        }
        sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN (%3)").arg(table, connection.sql().rowid(), list);
    }
    Statement count(connection, sql);
    if (const std::int64_t left = count.step() ? count.int64(0) : 0; left > 0)
        throw changeDropped(
            connection, QCoreApplication::translate("korvane::db", "表 %1 中还有 %2 行没有删除").arg(table).arg(left));
}

Statement::Statement(Connection& connection, const QString& sql)
    : Statement(connection.prepare(sql))
{ }

void Statement::bind(int index, const QVariant& value)
{
    // Null is tested first, whatever type the variant names. Types without a branch of their own
    // go as text, so a double 1.5 is bound as "1.5".
    if (value.isNull())
        bindNull(index);
    else if (value.typeId() == QMetaType::QByteArray)
        bindBlob(index, value.toByteArray());
    else if (value.typeId() == qMetaTypeId<Utf8Text>())
        bindUtf8(index, static_cast<const Utf8Text*>(value.constData())->bytes);
    else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        bindInt64(index, value.toLongLong());
    else
        bindText(index, value.toString());
}

void Statement::run()
{
    // Stepping on to the end discards any rows; the reset then leaves the statement ready for
    // another execution.
    while (step()) { }
    reset();
}

QString Dialect::parameters(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

QString Dialect::keyOrder(const QStringList& keys) const
{
    QStringList order;
    for (const QString& key : keys)
        order << ascending(key);
    // The rowid comes last to settle equal keys, so the order is total: keys a and b give a, b,
    // rowid. Without keys it is the rowid alone.
    order << rowid();
    return order.join(QStringLiteral(", "));
}

Transaction::Transaction(Connection& connection, Kind kind, const QString& table)
    : m_connection(connection)
{
    // When begin() throws, the constructor fails and the destructor does not run, so nothing is
    // rolled back that was never begun.
    m_connection.begin(kind, table);
    m_open = true;
}

Transaction::~Transaction()
{
    // The engine may have ended the transaction itself after a failure, so m_open alone does not
    // prove there is something to roll back.
    if (m_open && m_connection.inTransaction())
        m_connection.rollBack();
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // Cleared before the commit because a commit that fails rolls back by itself; the destructor
    // must not try again.
    m_open = false;
    m_connection.commit();
}

WriteBatch::WriteBatch(Connection& connection, const QString& table, int intervalMs, Connection::TransactionKind kind)
    : m_connection(connection)
    , m_table(table)
    , m_interval(intervalMs)
    , m_kind(kind)
{ }

WriteBatch::~WriteBatch()
{
    // Rows written before the failure that ends the command are kept where the engine allows.
    end(true);
}

void WriteBatch::end(bool keep) noexcept
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_connection.inTransaction()) {
        // The engine rolled the transaction back itself, as SQLite does on a full disk.
        m_lostWork = true;
        return;
    }
    if (keep) {
        // This runs from the destructor and is noexcept, so a failing commit is swallowed here and
        // reported only through m_lostWork below.
        try {
            m_connection.commit();
            return;
        } catch (...) { }
    } else {
        m_connection.rollBack();
    }
    m_lostWork = true;
}

void WriteBatch::begin()
{
    m_connection.begin(m_kind, m_table);
    m_open = true;
    // Started once the transaction is open, so time spent waiting for the lock does not count
    // towards the interval.
    m_clock.start();
}

void WriteBatch::tick()
{
    if (!m_open) {
        begin();
    } else if (m_clock.elapsed() >= m_interval) {
        commit();
        begin();
    }
}

void WriteBatch::commit()
{
    if (!m_open)
        return;
    // Cleared first, as in Transaction::commit(), so that end() returns at once after a failed
    // commit. Called from tick(), the exception also skips the begin() that would follow.
    m_open = false;
    try {
        m_connection.commit();
    } catch (...) {
        m_lostWork = true;
        throw;
    }
}

} // namespace korvane::db
