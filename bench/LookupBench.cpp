#include "app/Application.h"
#include "app/MainForm.h"
#include "catalogue/CatalogueObjects.h"
#include "ui/DbGrid.h"
#include "ui_MainForm.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

// Run in the folder of a catalogue: each search and Browse from the click to the counters and
// the footprint shown, the time to paint a page of the grid at its top, middle and end, a step of
// the scroll bar's thumb dragged down the whole table, and the plain searches once more as the
// engine answers them, after another program's write.
int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    korvane::app::TMainForm window({});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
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
    // taken away again, leave the table's snapshot behind until Browse reads the table again.
    {
        const auto other
            = window.objects().ADOConnection1->connection().openAnother(korvane::db::Connection::Mode::OpenExisting);
        other->execute(QStringLiteral("INSERT INTO Component (E_TYPE) VALUES ('~lookup_bench')"));
        other->execute(QStringLiteral("DELETE FROM Component WHERE E_TYPE = '~lookup_bench'"));
    }
    timed("engine code 1A", [&] { search(QStringLiteral("1A"), true); });
    timed("engine type 847", [&] { search(QStringLiteral("847"), false); });
    return 0;
}
