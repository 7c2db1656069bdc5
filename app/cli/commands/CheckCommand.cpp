#include "app/cli/Output.h"
#include "app/cli/commands/Handlers.h"
#include "catalogue/CatalogueDatabase.h"
#include "maintenance/StoredValues.h"

namespace korvane::cli {

int check(const Request& request)
{
    std::FILE* out = request.out;
    takesNoArguments(request);
    const auto database = request.openCatalogue();
    QStringList problems = catalogue::integrityProblems(database->connection());
    // Then the values another program stored that export or copy would refuse; rows damage
    // keeps from being read are named by the damage already.
    try {
        problems << maintenance::valueProblems(database->connection());
    } catch (const db::Failure& failure) {
        if (!db::isDamage(failure) || problems.isEmpty())
            throw;
    }
    if (problems.isEmpty()) {
        print(out, QStringLiteral("ok\n"));
        return 0;
    }
    for (const QString& problem : problems)
        print(out, problem + QLatin1Char('\n'));
    return 1;
}

} // namespace korvane::cli
