/*
 * Turns the parsed command line into what the commands work with: option values, file paths, a
 * file format and an open catalogue. Misuse throws UsageError and a missing input file throws
 * Error. An import, for example, goes through oneFile, fileFormat, inputFile and requireInput
 * before openCatalogue, so these faults surface while the catalogue is still untouched.
 */
#include "app/cli/Request.h"

#include "app/cli/Options.h"
#include "app/commandline/CommandLine.h"
#include "catalogue/CatalogueDatabase.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "core/UserFile.h"

#include <QCoreApplication>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::cli {

using commandline::UsageError;

QString Request::value(const QCommandLineOption& option) const
{
    QString given = commandline::onlyValue(parser, option);
    // An option that is absent passes; only one given with an empty value is refused. The last
    // name is the long one where an option has two, as with h and help.
    if (parser.isSet(option) && given.isEmpty())
        throw UsageError(
            QCoreApplication::translate("korvane::cli", "选项 --%1 的值是空的").arg(option.names().constLast()));
    return given;
}

std::unique_ptr<catalogue::CatalogueDatabase> Request::openCatalogue() const
{
    switch (opens) {
    case Opens::ToRead:
        return catalogue::CatalogueDatabase::open(database, catalogue::Purpose::Read);
    case Opens::ToWrite:
        // What it makes of a missing catalogue is kept only once the command has done its work.
        return catalogue::CatalogueDatabase::openForCommand(database);
    // Getting past the switch means the command's table entry and its code disagree, which is no
    // fault of the user's, hence a logic_error and not a UsageError.
    case Opens::Nothing:
        break;
    }
    throw std::logic_error("korvane-cli: a command that opens no catalogue asked for one");
}

QString inputFile(const QString& argument)
{
    // Only the bare dash counts: ./- still names a file.
    return argument == QLatin1String("-") ? QStringLiteral("/dev/stdin") : argument;
}

QString outputFile(const QString& argument, std::FILE* out)
{
    if (argument != QLatin1String("-"))
        return argument;
    // What is already buffered has to go out first, as the file will be written through a name and
    // not through this stream. Descriptor 5 becomes /dev/fd/5.
    std::fflush(out);
    const int descriptor = fileno(out);
    return descriptor < 0 || descriptor == STDOUT_FILENO ? QStringLiteral("/dev/stdout")
                                                         : QStringLiteral("/dev/fd/%1").arg(descriptor);
}

void requireInput(const QString& path, const QString& noun)
{
    // An empty path stands for an option that was not given, and a path that names a descriptor
    // has nothing to look up.
    if (path.isEmpty() || descriptorNamed(path) >= 0)
        return;
    struct stat status
    { };
    // ENOENT alone stops the command here; a file without read permission passes this test and
    // fails in its reader.
    if (::stat(fileNameBytes(path).constData(), &status) != 0 && errno == ENOENT)
        throw Error(QCoreApplication::translate("korvane::cli", "%1 %2 不存在。").arg(noun, shownFileName(path)));
}

QString oneFile(const Request& request)
{
    if (request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 需要一个文件（FILE）").arg(request.command));
    if (request.arguments.size() > 1)
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 只接受一个文件（FILE），%2 是多余的")
                             .arg(request.command, request.arguments[1]));
    return request.arguments.front();
}

void takesNoArguments(const Request& request)
{
    if (!request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "%1 不接受参数，%2 是多余的")
                             .arg(request.command, request.arguments.front()));
}

maintenance::FileFormat fileFormat(const Request& request, const QString& fileArgument)
{
    // The name is judged as the user typed it, so callers pass the argument before inputFile or
    // outputFile changes it. With --format csv, a file called parts.txt counts as CSV.
    if (!request.parser.isSet(formatOption))
        return maintenance::formatOfName(fileArgument);
    const QString format = request.value(formatOption);
    if (format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return maintenance::FileFormat::Csv;
    if (format.compare(QLatin1String("ktz"), Qt::CaseInsensitive) == 0)
        return maintenance::FileFormat::Exchange;
    throw UsageError(QCoreApplication::translate("korvane::cli", "%1 的 --format 只能是 ktz 或 csv，不能是 %2")
                         .arg(request.command, format));
}

} // namespace korvane::cli
