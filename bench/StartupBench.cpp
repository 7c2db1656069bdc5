#include "app/Application.h"
#include "app/MainForm.h"
#include "bench/CatalogueGenerator.h"
#include "bench/ShownWindow.h"
#include "ui_MainForm.h"

#include <QTest>
#include <cstdio>
#include <ctime>

// Run in the folder of a catalogue: prints when to the window shown with
// its counters filled, and the peak resident memory.
int main(int argc, char** argv)
{
    korvane::app::Application application(argc, argv);
    korvane::app::TMainForm window({});
    if (!korvane::bench::showWindow(window))
        return 1;
    // Wall-clock time, so that the script that started the process can take the difference.
    timespec shown {};
    clock_gettime(CLOCK_REALTIME, &shown);
    std::printf("shown_at=%lld.%09ld peak_rss_mib=%.1f %s\n", static_cast<long long>(shown.tv_sec), shown.tv_nsec,
        korvane::bench::peakResidentMiB(), qPrintable(window.ui().StatusPanel0->text()));
    return 0;
}
