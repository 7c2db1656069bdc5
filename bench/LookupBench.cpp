#include "app/Application.h"
#include "app/MainForm.h"
#include "bench/ShownWindow.h"
#include "catalogue/CatalogueObjects.h"
#include "ui/DbGrid.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

// Run in the folder of a catalogue: each search and Browse from the click to the counters and
// the footprint shown, the time to paint a page of the grid at its top, middle and end, a step of
// the scroll bar's thumb dragged down the whole table, and the plain searches once more as the
// engine answers them, after another program's write. Searches narrowed to the package SOT-23 (the
// grid's 只看此封装 on a row of it) beside them: the first, which reads the packages beside the
// snapshot, later ones, and one as the engine answers it.
int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    korvane::app::TMainForm window({});
    if (!korvane::bench::showWindow(window))
        return 1;
    Ui::TMainForm& ui = window.ui();

    auto timed = [&](const char* name, auto&& action) {
        QElapsedTimer clock;
        clock.start();
        action();
        window.repaint();
        application.processEvents();
        std::printf("%-16s %8.3f s  %s %s\n", name, double(clock.nsecsElapsed()) / 1e9,
            qPrintable(ui.StatusPanel0->text()), qPrintable(ui.StatusPanel1->text()));
        std::fflush(stdout);
    };
    auto search = [&](const QString& text, bool byCode) {
        (byCode ? ui.RadioButton2 : ui.RadioButton1)->setChecked(true);
        ui.EditTypeSearch->setText(text);
        ui.ButtonSearch->click();
    };
    timed("code 1A", [&] { search(QStringLiteral("1A"), true); });
    timed("type 847", [&] { search(QStringLiteral("847"), false); });
    timed("empty text", [&] { search(QString(), false); });
    timed("browse", [&] { ui.ButtonBrowse->click(); });
    // Look-alike and upside-down searches of the marking code beside the plain one: Ctrl+Enter in the
    // search box, both options, from the snapshot as the window answers them.
    auto misread = [&](const QString& text) {
        ui.RadioButton2->setChecked(true);
        ui.EditTypeSearch->setText(text);
        QTest::keyClick(ui.EditTypeSearch, Qt::Key_Return, Qt::ControlModifier);
    };
    ui.EditTypeSearch->setFocus();
    // The grid's menu on the first listed row of the package, and its one entry chosen.
    const QString package = QStringLiteral("SOT-23");
    auto narrow = [&](const char* name) {
        korvane::dataset::Dataset& shown = *window.objects().DataSource1->dataSet();
        const int packageField = shown.fieldByName(QStringLiteral("E_PACKAGE")).index();
        int row = 0;
        while (row < shown.displayRowCount() && shown.displayValue(row, packageField).toString() != package)
            ++row;
        if (row == shown.displayRowCount()) {
            std::printf("%-16s no row of %s listed\n", name, qPrintable(package));
            return;
        }
        shown.moveToDisplayRow(row);
        application.processEvents();
        korvane::ui::DbGrid& grid = *ui.DBGrid1;
        const QPoint cell = grid.cellRect(row, 2).center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell, grid.viewport()->mapToGlobal(cell));
        QApplication::sendEvent(grid.viewport(), &rightClick);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().isEmpty())
            return;
        timed(name, [&] {
            menu->actions().front()->trigger();
            menu->close();
        });
    };
    search(QStringLiteral("1A"), true);
    application.processEvents();
    narrow("narrowed 1A");
    timed("narrowed 1B", [&] { search(QStringLiteral("1B"), true); });
    timed("narrowed 847", [&] { search(QStringLiteral("847"), false); });
    timed("narrowed empty", [&] { search(QString(), false); });
    timed("browse narrowed", [&] { ui.ButtonBrowse->click(); });
    timed("plain 1A", [&] { search(QStringLiteral("1A"), true); });
    timed("misread 1A", [&] { misread(QStringLiteral("1A")); });
    timed("misread 6W", [&] { misread(QStringLiteral("6W")); });
    timed("misread 10S", [&] { misread(QStringLiteral("10S")); });

    korvane::ui::DbGrid& grid = *ui.DBGrid1;
    QScrollBar& bar = *grid.verticalScrollBar();
    for (const auto& [name, value] : {std::pair {"paint top", 0}, std::pair {"paint middle", bar.maximum() / 2},
             std::pair {"paint end", bar.maximum()}}) {
        bar.setValue(value);
        application.processEvents();
        QElapsedTimer clock;
        clock.start();
        constexpr int pages = 20;
        for (int i = 0; i < pages; ++i) {
            bar.setValue(value + (i % 2 ? -1 : 1) * grid.visibleRowCount() / 2);
            grid.viewport()->repaint();
        }
        std::printf("%-16s %8.3f ms a page\n", name, double(clock.nsecsElapsed()) / 1e6 / pages);
    }

    // The thumb dragged down the whole table's track: each step makes the row there current,
    // refreshes the counters, the description and the footprint, and paints the rows.
    ui.ButtonBrowse->click();
    application.processEvents();
    QElapsedTimer clock;
    clock.start();
    constexpr int steps = 50;
    for (int i = 1; i <= steps; ++i) {
        bar.setSliderPosition(int(qint64(bar.maximum()) * i / steps));
        window.repaint();
    }
    std::printf("%-16s %8.3f ms a step  %s %s\n", "drag thumb", double(clock.nsecsElapsed()) / 1e6 / steps,
        qPrintable(ui.StatusPanel0->text()), qPrintable(ui.StatusPanel1->text()));

    // The plain searches as the engine answers them: another program's writes, a row added and
    // taken away again, leave the table's snapshot behind until the window reads the table again,
    // which it does a moment after it next looks at its events (LiveView).
    {
        const auto other
            = window.objects().ADOConnection1->connection().openAnother(korvane::db::Connection::Mode::OpenExisting);
        other->execute(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('~lookup_bench')"));
        other->execute(QStringLiteral("DELETE FROM Component WHERE E_TYPE = '~lookup_bench'"));
    }
    timed("engine code 1A", [&] { search(QStringLiteral("1A"), true); });
    timed("engine type 847", [&] { search(QStringLiteral("847"), false); });
    // The snapshot is still behind: the engine answers the narrowing of the code 1A too.
    search(QStringLiteral("1A"), true);
    application.processEvents();
    narrow("engine narrowed");
    return 0;
}
