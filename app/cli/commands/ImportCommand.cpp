#include "app/cli/Output.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/commands/Handlers.h"
#include "catalogue/CatalogueObjects.h"
#include "core/UserFile.h"
#include "maintenance/Import.h"

#include <QCoreApplication>
#include <optional>

namespace korvane::cli {

namespace {

// What an import that failed prints: the window's fixed message for a fault of the file's
// content, the reason alone for a file that could not be read or a catalogue that failed.
QString importFailure(const maintenance::ImportFailed& failure)
{
    if (failure.cause() == maintenance::ImportFailed::Cause::Content)
        return QCoreApplication::translate("korvane::cli", "数据文件格式错误！ (%1)\n").arg(failure.message());
    return QStringLiteral("korvane-cli: %1\n").arg(failure.message());
}

} // namespace

int importFile(const Request& request)
{
    std::FILE* out = request.out;
    std::FILE* err = request.err;
    const QString argument = oneFile(request);
    const maintenance::FileFormat format = fileFormat(request, argument);
    const QString file = inputFile(argument);
    requireInput(file, format == maintenance::FileFormat::Csv
                           ? QCoreApplication::translate("korvane::cli", "CSV 文件")
                           : QCoreApplication::translate("korvane::cli", "交换文件"));
    std::optional<maintenance::FileToImport> imported;
    try {
        imported = maintenance::readImportFile(file, format, Streams::Read);
    } catch (const maintenance::ImportFailed& failure) {
        tell(err, importFailure(failure));
        return 1;
    }
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(request.openCatalogue());
    TerminalProgress progress(err);
    try {
        maintenance::importRows(*objects.ADOTable1, *imported, file, progress);
    } catch (const maintenance::ImportFailed& failure) {
        tell(err, importFailure(failure));
        return 1;
    }
    objects.ADOConnection1->keepMade();
    reportDone(out, progress.label());
    return 0;
}

} // namespace korvane::cli
