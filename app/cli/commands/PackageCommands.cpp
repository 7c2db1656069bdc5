/*
 * Stores a package's pictures in ADOTable2 or lists the packages there. Storing runs in a fixed
 * order: packagePictures judges the arguments, requireInput looks for the files, the pictures are
 * read, and only then is the catalogue opened, written and kept. Listing gathers its whole text
 * before printing any of it.
 */
#include "app/cli/Options.h"
#include "app/cli/Output.h"
#include "app/cli/commands/Handlers.h"
#include "app/commandline/CommandLine.h"
#include "app/starter/Starter.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "core/UserFile.h"

#include <QCoreApplication>

namespace korvane::cli {

using commandline::UsageError;

namespace {

// The pictures and the name a package command stores, judged before the catalogue is opened.
struct PackagePictures
{
    QString name;
    // This and the outline are empty when the option was not given; otherwise each is a path, with
    // a dash already turned into /dev/stdin.
    QString image;
    QString outline;
};

PackagePictures packagePictures(const Request& request)
{
    if (request.arguments.isEmpty())
        throw UsageError(QCoreApplication::translate("korvane::cli", "package 需要封装名（NAME）或 --list"));
    if (request.arguments.size() > 1)
        throw UsageError(QCoreApplication::translate("korvane::cli", "package 只接受一个封装名（NAME），%1 是多余的")
                             .arg(request.arguments[1]));
    // value refuses an option given empty, so an empty string here means the option is absent.
    PackagePictures pictures {request.arguments.front(), request.value(imageOption), request.value(outlineOption)};
    // The dashes must be compared before inputFile rewrites them; one standard input cannot supply
    // two separate pictures.
    if (pictures.image == QLatin1String("-") && pictures.outline == QLatin1String("-"))
        throw UsageError(QCoreApplication::translate("korvane::cli", "--image 和 --outline 不能都从标准输入（-）读取"));
    pictures.image = pictures.image.isEmpty() ? QString() : inputFile(pictures.image);
    pictures.outline = pictures.outline.isEmpty() ? QString() : inputFile(pictures.outline);
    return pictures;
}

} // namespace

int storePackage(const Request& request)
{
    const PackagePictures pictures = packagePictures(request);
    // An absent picture's empty path passes this test.
    requireInput(pictures.image, QCoreApplication::translate("korvane::cli", "图片文件"));
    requireInput(pictures.outline, QCoreApplication::translate("korvane::cli", "图片文件"));
    const starter::StoredPictures stored
        = starter::readPackagePictures(pictures.image, pictures.outline, Streams::Read);
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(request.openCatalogue());
    starter::storePackagePictures(*objects.ADOTable2, pictures.name, stored);
    // Reached only when storing did not throw, so a catalogue made by opening is not kept for a
    // failed command.
    objects.ADOConnection1->keepMade();
    return 0;
}

int listPackages(const Request& request)
{
    // isSet looks at presence only, so --image and --outline are refused here even with an empty
    // value.
    if (!request.arguments.isEmpty() || request.parser.isSet(imageOption) || request.parser.isSet(outlineOption))
        throw UsageError(
            QCoreApplication::translate("korvane::cli", "package --list 不接受封装名（NAME）、--image 或 --outline"));
    std::FILE* out = request.out;
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(request.openCatalogue());
    dataset::TableDataset& packages = *objects.ADOTable2;
    // A row that cannot be read would list as a package without a name or pictures: the list is
    // printed only once every row was read.
    QString list;
    for (packages.first(); !packages.eof(); packages.next()) {
        const auto has = [&](db::PackageColumn column) {
            const QString& name = db::packageField(column).name;
            // A cell holds the column's own name when there is content and a dash when there is
            // none.
            return packages.fieldByName(name).contentSize() == 0 ? QStringLiteral("-") : name;
        };
        // One arg call fills all three places at once, so a package name containing %2 is left
        // alone. A package P1 with an image but no outline gives P1, the image column's name and a
        // dash, separated by tabs.
        list += QStringLiteral("%1\t%2\t%3\n")
                    .arg(exchange::showText(
                             packages.fieldByName(db::packageField(db::PackageColumn::Package).name).asString()),
                        has(db::PackageColumn::Image), has(db::PackageColumn::Outline));
        // Asked after the row's fields were read and before moving on, so damage ends the command
        // with nothing printed.
        if (const db::Failure* damage = packages.damage())
            throw *damage;
    }
    // With no packages the list is empty and nothing is written, not even a newline.
    print(out, list);
    return 0;
}

} // namespace korvane::cli
