/*
 * Streams a tab-separated file row by row through a RecordsetWriter into a QSaveFile. After the
 * last row, finish() has to come before commit(), which puts the file in place. A korvane::Error
 * gives exit code 1, a wrong argument count 2.
 */
#include "core/Error.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

// korvane-make-sample TSV KTZ: turns the sample components (type, marking, package, function,
// description, tab-separated, with a header line) into an exchange file.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-make-sample TSV KTZ\n");
        return 2;
    }
    try {
        QFile in(QString::fromLocal8Bit(argv[1]));
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
            throw korvane::Error(QStringLiteral("cannot read %1").arg(in.fileName()));
        // Until commit() the output goes to a temporary file, so an error on the way leaves an
        // existing target as it was.
        QSaveFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly))
            throw korvane::Error(QStringLiteral("cannot write %1").arg(out.fileName()));
        korvane::exchange::RecordsetWriter writer(out, korvane::exchange::componentColumns());
        QTextStream text(&in);
        text.readLine();
        while (!text.atEnd()) {
            const QStringList fields = text.readLine().split(QLatin1Char('\t'));
            // Empty fields count, so four tabs always make five fields; a blank line makes one and
            // ends the run.
            if (fields.size() != 5)
                throw korvane::Error(
                    QStringLiteral("a line without five fields: %1").arg(fields.join(QLatin1Char('|'))));
            // The sixth value has no source in the input and is written as nullopt.
            writer.writeRow({fields[0], fields[1], fields[2], fields[3], fields[4], std::nullopt});
        }
        writer.finish();
        if (!out.commit())
            throw korvane::Error(out.errorString());
    } catch (const korvane::Error& error) {
        std::fprintf(stderr, "korvane-make-sample: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
