/*
 * Checks for exactly two arguments and hands them to copyCatalogue without going through
 * openCatalogue; the progress label left at the end serves as the report.
 */
#include "app/cli/Options.h"
#include "app/cli/Output.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/commands/Handlers.h"
#include "app/commandline/CommandLine.h"
#include "maintenance/CopyCatalogue.h"

#include <QCoreApplication>

namespace korvane::cli {

using commandline::UsageError;

int copy(const Request& request)
{
    std::FILE* out = request.out;
    std::FILE* err = request.err;
    const QStringList& args = request.arguments;
    if (args.size() < 2)
        throw UsageError(QCoreApplication::translate("korvane::cli", "copy 需要来源和目标两个目录（FROM TO）"));
    if (args.size() > 2)
        throw UsageError(
            QCoreApplication::translate("korvane::cli", "copy 只接受来源和目标两个目录（FROM TO），%1 是多余的")
                .arg(args[2]));
    TerminalProgress progress(err);
    // The flag's presence alone is passed on. A failure that throws skips the report below, so the
    // report stands for a finished copy.
    maintenance::copyCatalogue(args[0], args[1], request.parser.isSet(replaceOption), progress);
    reportDone(out, progress.label());
    return 0;
}

} // namespace korvane::cli
