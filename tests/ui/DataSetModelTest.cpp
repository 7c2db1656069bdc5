/*
 * Drives DataSetModel without a grid: the tests act on the fixture's table and compare what the
 * model then shows and signals. One test is a single long story in which each step starts from the
 * state the last one left, so steps cannot be reordered or dropped on their own. The other tries
 * writes that have to be refused before one that is accepted. A ModelChecker is attached to the
 * model in both.
 */
#include "ui/DataSetModel.h"

#include "DataControlsFixture.h"
#include "ModelChecker.h"
#include "core/Error.h"

#include <QSignalSpy>
#include <functional>

using namespace korvane;
using korvane::testing::DataControlsTest;
using korvane::testing::ModelChecker;
using Mark = korvane::ui::DataSetModel::RowMark;

namespace {

// The mark travels as an integer in the vertical header, under a role of its own.
Mark markOf(const ui::DataSetModel& model, int row)
{
    return Mark(model.headerData(row, Qt::Vertical, ui::DataSetModel::RowMarkRole).toInt());
}

QStringList columnText(const ui::DataSetModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

} // namespace

TEST_F(DataControlsTest, ModelFollowsTheDatasetThroughEveryKindOfChange)
{
    for (const char* type : {"A", "B", "C"})
        addComponent(QLatin1String(type), QStringLiteral("1"));
    ui::DataSetModel model;
    model.setColumns(
        {{QStringLiteral("E_TYPE"), QStringLiteral("Type"), 0, {}}, {QStringLiteral("E_MARKING"), {}, 0, {}}});
    model.setDataSource(&source());
    ModelChecker checker(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Both row signals carry parent, first and last, with last included: first 2 and last 4 make 3
    // rows. The sum runs over all signals recorded, since one step may be told in several pieces.
    const auto rowsTold = [](const QSignalSpy& spy) {
        int rows = 0;
        for (const auto& signal : spy)
            rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        return rows;
    };
    dataset::QueryDataset query(connection(), db::componentTable());
    // Opened while C is still there under that name, and no step touches C. The last step
    // therefore shows the same text as the one before it, and the reset alone gives the switch
    // away.
    query.setSearch(search::Search(QStringLiteral("E_TYPE"), QStringLiteral("C")));
    query.open();

    auto& type = table().fieldByName(QStringLiteral("E_TYPE"));
    const struct
    {
        const char* name;
        std::function<void()> action;
        // Expected text of column 0 after the action. An inserted row appears empty ahead of the
        // current one, an appended row empty at the end.
        QStringList types;
        // Counted from 0, and -1 when the dataset is closed and has no current row.
        int current;
        Mark mark;
        bool reset; // whether the views start afresh: only for another dataset; rows otherwise come and go
    } steps[] = {
        {"at the start", [] {}, {"A", "B", "C"}, 0, Mark::Current, false},
        {"next", [&] { table().next(); }, {"A", "B", "C"}, 1, Mark::Current, false},
        {"edit", [&] { table().edit(); }, {"A", "B", "C"}, 1, Mark::Editing, false},
        {"a value set", [&] { type.setValue(QStringLiteral("BB")); }, {"A", "BB", "C"}, 1, Mark::Editing, false},
        {"post", [&] { table().post(); }, {"A", "BB", "C"}, 1, Mark::Current, false},
        {"insert", [&] { table().insert(); }, {"A", "", "BB", "C"}, 1, Mark::Inserting, false},
        {"cancel", [&] { table().cancel(); }, {"A", "BB", "C"}, 1, Mark::Current, false},
        {"append", [&] { table().append(); }, {"A", "BB", "C", ""}, 3, Mark::Inserting, false},
        {"post a new row",
            [&] {
                type.setValue(QStringLiteral("D"));
                table().post();
            },
            {"A", "BB", "C", "D"}, 3, Mark::Current, false},
        {"delete", [&] { table().remove(); }, {"A", "BB", "C"}, 2, Mark::Current, false},
        {"several changes held back",
            [&] {
                // The changes reach the model when this object goes at the end of the lambda,
                // before the checks. A and BB are removed, so three rows become one and the
                // signals must add up to minus 2.
                dataset::ControlsDisabled held(table());
                table().first();
                table().remove();
                table().remove();
            },
            {"C"}, 0, Mark::Current, false},
        {"close", [&] { table().close(); }, {}, -1, Mark::None, false},
        {"open", [&] { table().open(); }, {"C"}, 0, Mark::Current, false},
        {"another dataset", [&] { source().setDataSet(&query); }, {"C"}, 0, Mark::Current, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Clearing the spies makes the counts below belong to this step alone.
        resets.clear();
        inserted.clear();
        removed.clear();
        const int before = model.rowCount();
        step.action();
        EXPECT_EQ(columnText(model, 0), step.types);
        EXPECT_EQ(model.currentRow(), step.current);
        // Exactly the current row may bear a mark; a leftover mark on the row just left fails
        // here.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(markOf(model, row), row == step.current ? step.mark : Mark::None) << row;
        EXPECT_EQ(!resets.isEmpty(), step.reset);
        // A reset tells of no single rows, so the sum has no meaning there. Otherwise only the net
        // number is compared, and the model is free to take a row out and put it back.
        if (!step.reset) {
            EXPECT_EQ(rowsTold(inserted) - rowsTold(removed), model.rowCount() - before);
        }
    }
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Type"));
    // The second column was given no title and falls back to its field name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("E_MARKING"));
}

TEST_F(DataControlsTest, ModelWritesOnlyTheRowBeingEdited)
{
    addComponent(QStringLiteral("A"), QStringLiteral("1"));
    addComponent(QStringLiteral("B"), QStringLiteral("2"));
    ui::DataSetModel model;
    model.setDataSource(&source()); // every field of the table
    ModelChecker checker(&model);
    // The columns follow the table's fields, so 1 is the marking, 4 the memo and 5 the last one.
    ASSERT_EQ(model.columnCount(), 6);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const QModelIndex marking = model.index(0, 1);
    EXPECT_FALSE(model.setData(marking, QStringLiteral("9"))); // not editing
    table().edit();
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("9"))); // not the current row
    // Eleven characters against a column of ten.
    EXPECT_FALSE(model.setData(marking, QStringLiteral("12345678901"))); // longer than the column
    EXPECT_FALSE(model.setData(model.index(0, 4), QStringLiteral("memo"))); // memo cells are not edited in place
    EXPECT_EQ(current("E_MARKING"), QStringLiteral("1"));
    // Drops what edit() itself may have signalled, so that the write below is counted alone.
    changed.clear();
    EXPECT_TRUE(model.setData(marking, QStringLiteral("9")));
    EXPECT_EQ(current("E_MARKING"), QStringLiteral("9"));
    ASSERT_EQ(changed.size(), 1);
    // One cell was written, yet the signal spans the row from column 0 to 5, so views repaint the
    // whole row.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), model.index(0, 5));
    // The same text that setData turns down with false is an exception here, so a caller can show
    // the reason.
    EXPECT_THROW(model.setFieldText(1, QStringLiteral("12345678901")), korvane::Error);

    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 4)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("(memo)"));
    EXPECT_EQ(count(QStringLiteral("E_MARKING = '9'")), 0); // nothing is posted by the model
}
