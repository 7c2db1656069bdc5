#include "catalogue/CatalogueDatabase.h"
#include "catalogue/db/RowsToMerge.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/TableStream.h"
#include "core/Error.h"
#include "support/CatalogueFixture.h"
#include "support/OtherProgram.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace korvane;
using korvane::testing::CatalogueTest;
using korvane::testing::countRows;

namespace {

// Rows for a merge, each (type, marking) and the rest null, recording what the merge tells.
class RecordedRows : public db::RowsToMerge
{
public:
    // A null std::optional is a null value.
    void add(std::optional<QString> type, std::optional<QString> marking)
    {
        m_rows.push_back({std::move(type), std::move(marking)});
        m_bytes.push_back(
            {m_rows.back().type.value_or(QString()).toUtf8(), m_rows.back().marking.value_or(QString()).toUtf8()});
    }
    // values() refuses the row (from 0), as a post refuses a value the table does not take.
    void refuse(std::size_t row) { m_refused = row; }

    std::size_t size() const override { return m_rows.size(); }
    QByteArrayView type(std::size_t row) const override { return m_bytes[row].first; }
    QByteArrayView marking(std::size_t row) const override { return m_bytes[row].second; }
    void values(std::size_t row, std::vector<QVariant>& into) override
    {
        if (m_refused == row)
            throw Error(QStringLiteral("refused row %1").arg(row));
        into.assign(db::componentTable().fields.size(), QVariant());
        const auto value = [](const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); };
        into[std::size_t(db::ComponentColumn::Type)] = value(m_rows[row].type);
        into[std::size_t(db::ComponentColumn::Marking)] = value(m_rows[row].marking);
    }
    void reached(std::size_t row) override { reachedRows.push_back(row); }
    void passed(std::size_t row) override { passedRows.push_back(row); }
    void showNow() override { ++shown; }
    void added(std::int64_t rowid, const QVariant& type, const QVariant& marking) override
    {
        addedRows.push_back({rowid, type.toString() + QLatin1Char('/') + marking.toString()});
    }

    std::vector<std::size_t> reachedRows;
    std::vector<std::size_t> passedRows;
    int shown = 0;
    std::vector<std::pair<std::int64_t, QString>> addedRows;

private:
    struct Row
    {
        std::optional<QString> type;
        std::optional<QString> marking;
    };
    std::vector<Row> m_rows;
    std::vector<std::pair<QByteArray, QByteArray>> m_bytes;
    std::optional<std::size_t> m_refused;
};

std::vector<std::size_t> rowsUpTo(std::size_t count)
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < count; ++row)
        rows.push_back(row);
    return rows;
}

} // namespace

// Each engine's own way with a long command's work on the component table, on SQLite and on
// PostgreSQL: the same outcome whatever the strategy.
class EngineStrategiesTest : public korvane::testing::OnEachEngine<CatalogueTest>
{
protected:
    db::Connection& connection()
    {
        if (!m_database)
            m_database = catalogue::CatalogueDatabase::open(dbPath());
        return m_database->connection();
    }

    // Merges the rows as an import does: in a write batch, kept when the merge fails.
    int merge(RecordedRows& rows)
    {
        db::WriteBatch batch(connection(), db::componentTable().name);
        const int added = connection().mergeRows(db::componentTable(), rows, batch);
        batch.commit();
        return added;
    }

    // The type and marking of the row of a rowid, as another program reads it.
    QString rowOf(std::int64_t rowid)
    {
        auto other = db::open(dbPath(), db::Connection::Mode::OpenExisting);
        db::Statement row = other->prepare(
            QStringLiteral("SELECT E_TYPE, E_MARKING FROM Component WHERE %1 = ?").arg(other->sql().rowid()));
        row.bindInt64(1, rowid);
        return row.step() ? row.text(0) + QLatin1Char('/') + row.text(1) : QString();
    }

    std::vector<std::int64_t> rowids(const QString& where)
    {
        std::vector<std::int64_t> found;
        db::Statement rows = connection().prepare(
            QStringLiteral("SELECT %1 FROM Component WHERE %2").arg(connection().sql().rowid(), where));
        while (rows.step())
            found.push_back(rows.int64(0));
        return found;
    }

    std::unique_ptr<catalogue::CatalogueDatabase> m_database;
};
KORVANE_ON_EACH_ENGINE(EngineStrategiesTest);

// The merge adds the first row of each pair the table does not hold, null and the empty text one
// key, tells each row it added with the rowid the table gives it, and comes to and passes every
// row in order.
TEST_P(EngineStrategiesTest, MergeAddsTheFirstRowOfEachNewPairAndTellsWhatItAdded)
{
    addComponents({{QStringLiteral("A"), QStringLiteral("1")}});
    executeElsewhere(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('C', NULL)"));
    RecordedRows rows;
    rows.add(QStringLiteral("A"), QStringLiteral("1")); // there already
    rows.add(QStringLiteral("A"), QStringLiteral("2"));
    rows.add(QStringLiteral("C"), QString()); // the empty text, there as null
    rows.add(QStringLiteral("A"), QStringLiteral("2")); // the second of its pair
    rows.add(QStringLiteral("D"), std::nullopt);
    rows.add(QStringLiteral("D"), QString()); // null and the empty text are one pair

    EXPECT_EQ(merge(rows), 2);
    ASSERT_EQ(rows.addedRows.size(), 2u);
    EXPECT_EQ(rows.addedRows[0].second, QStringLiteral("A/2"));
    EXPECT_EQ(rows.addedRows[1].second, QStringLiteral("D/"));
    for (const auto& [rowid, pair] : rows.addedRows)
        EXPECT_EQ(rowOf(rowid), pair);
    EXPECT_EQ(rows.reachedRows, rowsUpTo(6));
    EXPECT_EQ(rows.passedRows, rowsUpTo(6));
    EXPECT_EQ(rows.shown, 6);
    EXPECT_EQ(countRows(dbPath()), 4);
    EXPECT_FALSE(connection().inTransaction());
}

// A row of a new pair whose values cannot be stored ends the merge with its failure; the rows
// before it stay added. A refused row of a pair there already is skipped like any such row.
TEST_P(EngineStrategiesTest, MergeEndsAtARowOfANewPairItCannotStore)
{
    addComponents({{QStringLiteral("A"), QStringLiteral("1")}});
    {
        RecordedRows rows;
        rows.add(QStringLiteral("A"), QStringLiteral("1"));
        rows.add(QStringLiteral("B"), QStringLiteral("1"));
        rows.refuse(0);
        EXPECT_EQ(merge(rows), 1);
    }
    RecordedRows rows;
    rows.add(QStringLiteral("E"), QStringLiteral("1"));
    rows.add(QStringLiteral("F"), QStringLiteral("1"));
    rows.add(QStringLiteral("G"), QStringLiteral("1"));
    rows.refuse(1);
    try {
        merge(rows);
        ADD_FAILURE() << "merged";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("refused row 1"));
    }
    ASSERT_EQ(rows.addedRows.size(), 1u);
    EXPECT_EQ(rows.addedRows[0].second, QStringLiteral("E/1"));
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'E'")), 1);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE IN ('F', 'G')")), 0);
    EXPECT_EQ(countRows(dbPath()), 3);
    EXPECT_FALSE(connection().inTransaction());
}

// Rows another program's trigger drops without an error fail the merge as dropped, and are not
// told as added.
TEST_P(EngineStrategiesTest, MergeOfRowsATriggerDropsFailsAsDropped)
{
    addComponents({{QStringLiteral("A"), QStringLiteral("1")}});
    korvane::testing::addDroppingTrigger(
        dbPath(), QStringLiteral("Component"), QStringLiteral("INSERT"), QStringLiteral("new.E_TYPE = 'C'"));
    RecordedRows rows;
    rows.add(QStringLiteral("B"), QStringLiteral("1"));
    rows.add(QStringLiteral("C"), QStringLiteral("1"));
    try {
        merge(rows);
        ADD_FAILURE() << "merged";
    } catch (const std::exception& error) {
        EXPECT_TRUE(db::isDropped(error)) << error.what();
    }
    for (const auto& [rowid, pair] : rows.addedRows)
        EXPECT_EQ(pair, QStringLiteral("B/1"));
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'C'")), 0);
}

// A server streams the whole table in key order, byte by byte, from one statement; a file has no
// stream faster than the snapshot's order and gives none.
TEST_P(EngineStrategiesTest, StreamedTableComesInKeyOrderWhereTheEngineStreamsIt)
{
    executeElsewhere(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE) VALUES ('b', '1', 'SOT-23'), "
                                    "('B', '2', NULL), ('a', '3', 'SOT-23'), ('B', '1', 'SOD-80')"));
    const auto stream = connection().streamTable(db::componentTable(), QStringLiteral("E_TYPE, E_MARKING, E_PACKAGE"));
    if (!onServer()) {
        EXPECT_EQ(stream, nullptr);
        return;
    }
    ASSERT_NE(stream, nullptr);
    QStringList read;
    stream->read([&](const db::Statement& row) {
        read << QStringLiteral("%1/%2 %3")
                    .arg(row.text(0), row.text(1), row.isNull(2) ? QStringLiteral("null") : row.text(2));
    });
    EXPECT_EQ(read, (QStringList {QStringLiteral("B/1 SOD-80"), QStringLiteral("B/2 null"),
                        QStringLiteral("a/3 SOT-23"), QStringLiteral("b/1 SOT-23")}));
    EXPECT_FALSE(connection().inTransaction());
}

// Deleting the whole table, or rows of it, leaves none of them, or says how many another
// program's trigger kept, the others deleted.
TEST_P(EngineStrategiesTest, DeletesLeaveNoRowOrSayHowManyATriggerKept)
{
    const QString table = db::componentTable().name;
    addComponents({{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}});
    connection().deleteRows(table, rowids(QStringLiteral("E_TYPE IN ('A', 'C')")));
    EXPECT_EQ(countRows(dbPath()), 1);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'B'")), 1);
    connection().deleteAll(table);
    EXPECT_EQ(countRows(dbPath()), 0);

    addComponents({{QStringLiteral("B")}, {QStringLiteral("D")}, {QStringLiteral("E")}});
    korvane::testing::addDroppingTrigger(dbPath(), table, QStringLiteral("DELETE"), QStringLiteral("old.E_TYPE = 'B'"));
    const auto failure = [&](const std::function<void()>& remove) {
        try {
            remove();
        } catch (const Error& error) {
            EXPECT_TRUE(db::isDropped(error)) << error.what();
            return error.message();
        }
        return QString();
    };
    const QString oneLeft = QStringLiteral("表 Component 中还有 1 行没有删除");
    const QString rows
        = failure([&] { connection().deleteRows(table, rowids(QStringLiteral("E_TYPE IN ('B', 'E')"))); });
    EXPECT_TRUE(rows.contains(oneLeft)) << rows.toStdString();
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'E'")), 0);
    const QString all = failure([&] { connection().deleteAll(table); });
    EXPECT_TRUE(all.contains(oneLeft)) << all.toStdString();
    EXPECT_EQ(countRows(dbPath()), 1);
    EXPECT_EQ(countRows(dbPath(), QStringLiteral("E_TYPE = 'B'")), 1);
}
