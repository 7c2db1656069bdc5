/*
 * Takes one argument, creates that directory with its missing parents, and writes one encoded
 * picture per standard footprint, stopping at the first failure. The exit status is 2 for wrong
 * usage, 1 when the directory or a file cannot be written, and 0 otherwise.
 */
#include "packages/footprints/Footprints.h"
#include "packages/pictures/Pictures.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

// korvane-footprints OUTDIR: writes OUTDIR/<package>.bmp for every standard footprint.
int main(int argc, char** argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: korvane-footprints OUTDIR\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "cannot create " << QDir::toNativeSeparators(dir.path()) << "\n";
        return 1;
    }
    for (const auto& footprint : korvane::footprints::standardFootprints()) {
        // QSaveFile replaces the target only in commit(), so a failed write leaves an earlier
        // picture as it was.
        QSaveFile file(dir.filePath(footprint.name + QStringLiteral(".bmp")));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(korvane::pictures::encodeBitmap(korvane::footprints::drawFootprint(footprint))) < 0
            || !file.commit()) {
            err << "cannot write " << QDir::toNativeSeparators(file.fileName()) << ": " << file.errorString() << "\n";
            return 1;
        }
    }
    return 0;
}
