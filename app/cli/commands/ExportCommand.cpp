#include "app/cli/Output.h"
#include "app/cli/commands/Handlers.h"
#include "catalogue/CatalogueObjects.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"
#include "maintenance/Export.h"

namespace korvane::cli {

namespace {

// Runs an export to file, which outputFile made of the argument: onto the standard output, a
// reader that went away ends it as it ends every command, and its messages name the standard
// output, not the name that stands for it.
template <typename Export> void exportOnto(const Request& request, const QString& file, Export write)
{
    try {
        write();
    } catch (const Error& error) {
        if (descriptorNamed(file) == fileno(request.out) && readerLeft(request.out))
            endAsAClosedPipeEnds();
        if (request.arguments.front() != QLatin1String("-"))
            throw;
        throw Error(QString(error.message()).replace(shownFileName(file), outputName(request.out)));
    }
}

} // namespace

int exportFile(const Request& request)
{
    const QString argument = oneFile(request);
    const maintenance::FileFormat format = fileFormat(request, argument);
    const QString file = outputFile(argument, request.out);
    auto database = request.openCatalogue();
    // Where the engine streams the table in order (a server), the table's snapshot, which takes
    // longer to read than the export, is not needed.
    if (const auto rows = maintenance::streamedComponents(database->connection())) {
        exportOnto(request, file, [&] { maintenance::exportStreamed(database->connection(), *rows, file, format); });
        return 0;
    }
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(std::move(database));
    exportOnto(request, file, [&] { maintenance::exportTable(*objects.ADOTable1, file, format); });
    return 0;
}

} // namespace korvane::cli
