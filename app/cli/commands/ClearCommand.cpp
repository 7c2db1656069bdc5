/*
 * Deletes the rows of ADOTable1 and turns the outcome into an exit status: 0 with a report on the
 * output when none is left, otherwise 1 with the count and the reason on stderr.
 */
#include "app/cli/Output.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/commands/Handlers.h"
#include "catalogue/CatalogueObjects.h"
#include "maintenance/DeleteAll.h"

#include <QCoreApplication>

namespace korvane::cli {

int clear(const Request& request)
{
    std::FILE* out = request.out;
    std::FILE* err = request.err;
    takesNoArguments(request);
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(request.openCatalogue());
    TerminalProgress progress(err);
    QString reason;
    const int left = maintenance::deleteAll(*objects.ADOTable1, progress, &reason);
    if (left == 0) {
        // A catalogue made by opening is kept only on this path; a failed run returns without
        // keepMade.
        objects.ADOConnection1->keepMade();
        reportDone(out, progress.label());
        return 0;
    }
    // The window's count, then why the rows stayed, naming the catalogue.
    tell(err, progress.label() + QLatin1Char('\n'));
    const QString where = objects.ADOConnection1->connection().where();
    // The reason may be empty, and one that already names the catalogue is not prefixed again.
    if (!reason.isEmpty())
        tell(err, QStringLiteral("korvane-cli: %1\n")
                      .arg(reason.contains(where)
                               ? reason
                               : QCoreApplication::translate("korvane::cli", "%1：%2").arg(where, reason)));
    return 1;
}

} // namespace korvane::cli
