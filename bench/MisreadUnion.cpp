#include "catalogue/search/MisreadExpansion.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// Prints the statement a user of the sqlite3 tool would write for a misread search of the marking
// code: every expanded LIKE pattern of the readings (the canonical form never), joined with OR,
// in the plain search's own words. The yardstick of korvane-cli search --similar --rotated.
//
//   korvane-misread-sql TEXT [--similar] [--rotated]
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    korvane::search::MisreadOptions options;
    options.similar = arguments.removeAll(QStringLiteral("--similar")) > 0;
    options.rotated = arguments.removeAll(QStringLiteral("--rotated")) > 0;
    if (arguments.size() != 1) {
        std::fputs("usage: korvane-misread-sql TEXT [--similar] [--rotated]\n", stderr);
        return 2;
    }
    using namespace korvane::search;
    const QString& text = arguments.front();
    QStringList patterns {QLatin1Char('%') + text + QLatin1Char('%')};
    if (options.similar)
        patterns << likePatterns(similarReading(text), 1 << 16);
    if (options.rotated)
        if (const auto reading = rotatedReading(text, options.similar))
            patterns << likePatterns(*reading, 1 << 16);
    patterns.removeDuplicates();
    QStringList terms;
    for (QString pattern : patterns)
        terms << QStringLiteral("E_MARKING Like'%1'").arg(pattern.replace(QLatin1Char('\''), QStringLiteral("''")));
    std::printf("Select * From component where %s\n", qPrintable(terms.join(QStringLiteral(" or "))));
    return 0;
}
