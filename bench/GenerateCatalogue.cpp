#include "bench/CatalogueGenerator.h"
#include "catalogue/Error.h"

#include <QCoreApplication>

#include <cstdio>

// korvane-generate N FILE: writes a catalogue of N generated components.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-generate N FILE\n");
        return 2;
    }
    try {
        korvane::bench::generateCatalogue(QString::fromLocal8Bit(argv[2]), std::atoll(argv[1]));
    } catch (const korvane::Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
