/*
 * Turns the command line into one call of the generator with the seed fixed at 1, and reports
 * wrong usage as exit status 2 and a korvane::Error as 1.
 */
#include "bench/CatalogueGenerator.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

// korvane-generate N FILE [--grown]: writes a catalogue of N generated components.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // A fourth argument other than --grown leaves this false, so the check below answers it with
    // the usage.
    const bool grown = argc == 4 && std::strcmp(argv[3], "--grown") == 0;
    if (argc != 3 && !grown) {
        std::fprintf(stderr, "usage: korvane-generate N FILE [--grown]\n");
        return 2;
    }
    try {
        korvane::bench::generateCatalogue(QString::fromLocal8Bit(argv[2]), std::atoll(argv[1]), 1,
            grown ? korvane::bench::Layout::Grown : korvane::bench::Layout::Compact);
    } catch (const korvane::Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
