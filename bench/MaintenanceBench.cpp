#include "app/Application.h"
#include "app/MainForm.h"
#include "bench/CatalogueGenerator.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "maintenance/DeleteAll.h"
#include "maintenance/Export.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "ui/Dialogs.h"
#include "ui_MainForm.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

// Run in the folder of a catalogue, one phase a process so that each reports its own peak memory:
//   maintenance_bench export FILE | import FILE | clear      the window's command, timed from the click
//   maintenance_bench make-import FILE N [STRIDE]            N rows, half of them in the catalogue already:
//                                                            every STRIDE-th (20) and a new one beside each
namespace {

// Seconds of processor time, user and system, the process has taken so far.
double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 2)
        return 2;
    const QString& phase = args[1];

    if (phase == QLatin1String("make-import")) {
        const int n = args.value(3).toInt();
        const int stride = args.size() > 4 ? args[4].toInt() : 20;
        korvane::sqlite::Connection connection(
            QStringLiteral("ktz.mdb"), korvane::sqlite::Connection::Mode::OpenExisting);
        korvane::db::Statement existing
            = connection.prepare(QStringLiteral("SELECT E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, "
                                                "E_UPDATE FROM Component WHERE rowid % ? = 0 LIMIT ?"));
        existing.bindInt64(1, stride);
        existing.bindInt64(2, n / 2);
        QSaveFile out(args[2]);
        out.open(QIODevice::WriteOnly);
        korvane::exchange::RecordsetWriter writer(out, korvane::exchange::componentColumns());
        std::vector<korvane::exchange::Value> row(6);
        int written = 0;
        while (existing.step()) {
            for (int i = 0; i < 6; ++i)
                row[std::size_t(i)] = existing.isNull(i) ? korvane::exchange::Value() : existing.text(i);
            writer.writeRow(row);
            // The same row with a type no generated catalogue has: a new component.
            row[0] = QStringLiteral("NEW") + row[0]->left(17);
            writer.writeRow(row);
            written += 2;
        }
        writer.finish();
        out.commit();
        std::printf("wrote %d rows\n", written);
        return 0;
    }

    if (phase.startsWith(QLatin1String("core-"))) {
        // The command alone, without the window, to see what the window adds.
        struct Quiet : korvane::maintenance::Progress
        {
            void setLabel(const QString&) override { }
            void setBar(int) override { }
            void rowsChanged() override { }
            void repaint() override { }
            void finished() override { }
        } quiet;
        auto objects
            = korvane::catalogue::CatalogueObjects::open(korvane::catalogue::CatalogueDatabase::defaultLocation());
        QElapsedTimer clock;
        clock.start();
        if (phase == QLatin1String("core-export"))
            korvane::maintenance::exportTable(*objects.ADOTable1, args[2]);
        else if (phase == QLatin1String("core-import"))
            korvane::maintenance::importFile(*objects.ADOTable1, args[2], quiet);
        else
            korvane::maintenance::deleteAll(*objects.ADOTable1, quiet);
        std::printf("%-12s %8.3f s  peak %.1f MiB\n", qPrintable(phase), double(clock.nsecsElapsed()) / 1e9,
            korvane::bench::peakResidentMiB());
        return 0;
    }

    korvane::ui::Dialogs::Script script;
    korvane::ui::Dialogs::setScript(&script);
    korvane::app::TMainForm window({});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    Ui::TMainForm& ui = window.ui();
    ui.PageControl1->setCurrentWidget(ui.TabSheetSystem);
    application.processEvents();

    QPushButton* button = phase == QLatin1String("export")   ? ui.ButtonExportData
                          : phase == QLatin1String("import") ? ui.ButtonImportData
                                                             : ui.ButtonClearData;
    if (args.size() > 2)
        script.fileNames.push_back(args[2]);
    QElapsedTimer clock;
    clock.start();
    const double processorBefore = processorSeconds();
    button->click();
    application.processEvents();
    // The processor time last, so that the scripts' fields stay where they are.
    std::printf("%-8s %8.3f s  peak %.1f MiB  %s  %s  cpu %.3f s\n", qPrintable(phase),
        double(clock.nsecsElapsed()) / 1e9, korvane::bench::peakResidentMiB(), qPrintable(ui.LabelProcess->text()),
        qPrintable(ui.StatusPanel0->text()), processorSeconds() - processorBefore);
    for (const QString& message : script.messagesShown)
        std::printf("message: %s\n", qPrintable(message));
    return 0;
}
