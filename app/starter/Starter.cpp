/*
 * Picks the catalogue the window opens and, for a desktop launch that finds none, has one built
 * from sample components and footprint pictures. catalogueForLaunch settles the location and calls
 * createStarterCatalogue, which lets fillCatalogue work on a file in a temporary folder. Each
 * footprint goes through storePackagePictures, which reads its files first and then edits or
 * appends one row. On the way up, errors gain the name of the picture and then of the database.
 */
#include "app/starter/Starter.h"

#include "app/starter/WindowCommandLine.h"
#include "catalogue/CatalogueDatabase.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"
#include "core/FileName.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "packages/pictures/PictureFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <utility>

namespace korvane::starter {

namespace {

void fillCatalogue(const QString& path, const StarterData& data)
{
    // Both sources are checked before the catalogue is opened, so a missing one is reported before
    // any import starts.
    if (!QFileInfo(data.sampleFile).isFile())
        throw Error(QCoreApplication::translate("korvane::starter", "找不到示例器件文件 %1")
                        .arg(shownFileName(data.sampleFile)));
    const QDir footprints(data.footprintFolder);
    if (!footprints.exists())
        throw Error(QCoreApplication::translate("korvane::starter", "找不到封装图片文件夹 %1")
                        .arg(shownFileName(footprints.absolutePath())));

    // The objects are local to this function, so they are destroyed before the caller moves the
    // file.
    catalogue::CatalogueObjects objects = catalogue::CatalogueObjects::open(path);
    maintenance::SilentProgress progress;
    maintenance::importFile(*objects.ADOTable1, data.sampleFile, progress);
    // The file's name less its last suffix becomes the package: SOT-23.bmp gives SOT-23, and
    // A.B.bmp gives A.B. A folder without bitmaps adds no packages and is no error.
    for (const QFileInfo& picture : footprints.entryInfoList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name)) {
        try {
            storePackagePictures(*objects.ADOTable2, picture.completeBaseName(), picture.filePath());
        } catch (const Error& error) {
            // Both texts go into one arg call, so a %2 within the file name is not taken for a
            // placeholder.
            throw Error(QCoreApplication::translate("korvane::starter", "封装图片 %1：%2")
                            .arg(shownFileName(picture.absoluteFilePath()), error.message()));
        }
    }
}

} // namespace

void storePackagePictures(dataset::TableDataset& packages, const QString& name, const QString& imageFile,
    const QString& outlineFile, Streams streams)
{
    storePackagePictures(packages, name, readPackagePictures(imageFile, outlineFile, streams));
}

StoredPictures readPackagePictures(const QString& imageFile, const QString& outlineFile, Streams streams)
{
    StoredPictures read;
    if (!imageFile.isEmpty())
        read.image = pictures::storedPictureOfFile(imageFile, streams);
    if (!outlineFile.isEmpty())
        read.outline = pictures::storedPictureOfFile(outlineFile, streams);
    return read;
}

void storePackagePictures(dataset::TableDataset& packages, const QString& name, const StoredPictures& pictures)
{
    const QString& nameColumn = db::packageField(db::PackageColumn::Package).name;
    // A row that is found keeps its stored name; only an appended one has the name set.
    if (packages.locate(nameColumn, {name})) {
        packages.edit();
    } else {
        packages.append();
        packages.fieldByName(nameColumn).setValue(name);
    }
    // The pairs hold pointers to the optionals, so the picture bytes are not copied into the list;
    // hence *bytes is the optional and **bytes its content.
    for (const auto& [column, bytes] : {std::pair {db::PackageColumn::Image, &pictures.image},
             std::pair {db::PackageColumn::Outline, &pictures.outline}}) {
        if (!*bytes)
            continue;
        QBuffer stream;
        stream.setData(**bytes);
        stream.open(QIODevice::ReadOnly);
        packages.fieldByName(db::packageField(column).name).loadFromStream(stream);
    }
    // Reached even when neither picture is given: a package the table lacks is then added with its
    // name alone.
    packages.post();
}

StarterData installedStarterData(const QString& executableFolder)
{
    // The macro must be a string literal holding a path relative to the executable's folder.
    // cleanPath folds any ".." away, and nothing here checks that the files exist; fillCatalogue
    // does.
    const QDir data(QDir(executableFolder).filePath(QStringLiteral(KORVANE_STARTER_DATA_FROM_BIN)));
    return {QDir::cleanPath(data.filePath(QStringLiteral("samples/sample.ktz"))),
        QDir::cleanPath(data.filePath(QStringLiteral("footprints")))};
}

void createStarterCatalogue(const QString& databasePath, const StarterData& data)
{
    const QFileInfo target(databasePath);
    const QString shown = shownFileName(target.absoluteFilePath());
    const QDir folder = target.absoluteDir();
    // mkpath also makes missing parent folders and succeeds when the folder is already there.
    if (!folder.mkpath(QStringLiteral(".")))
        throw Error(QCoreApplication::translate("korvane::starter", "无法建立数据库 %1：无法创建文件夹 %2")
                        .arg(shown, shownFileName(folder.absolutePath())));

    // The half-made file and its journal live in a folder of their own, removed whatever happens.
    QTemporaryDir work(folder.filePath(QStringLiteral(".%1-XXXXXX").arg(target.fileName())));
    if (!work.isValid())
        throw Error(
            QCoreApplication::translate("korvane::starter", "无法建立数据库 %1：%2").arg(shown, work.errorString()));
    const QString made = work.filePath(target.fileName());
    try {
        fillCatalogue(made, data);
    } catch (const Error& error) {
        throw Error(
            QCoreApplication::translate("korvane::starter", "无法建立数据库 %1：%2").arg(shown, error.message()));
    }
    // A start racing this one may have put its catalogue in place first; that one is kept.
    if (!QFile::rename(made, shown) && !QFileInfo::exists(shown))
        throw Error(
            QCoreApplication::translate("korvane::starter", "无法建立数据库 %1：无法把 %2 改名").arg(shown, made));
}

QString catalogueForLaunch(const QStringList& arguments, const QString& executableFolder)
{
    // Parsing comes first, so a usage error is thrown before any folder or catalogue is made.
    const WindowCommandLine line = parseWindowCommandLine(arguments);
    // --db LOCATION, then KORVANE_DB: a catalogue named wins over where the program keeps its own.
    if (line.database)
        return *line.database;
    // A variable that is set but empty counts as not set.
    if (!qEnvironmentVariable("KORVANE_DB").isEmpty())
        return catalogue::CatalogueDatabase::defaultLocation();
    if (!line.desktop)
        return QString::fromLatin1(catalogue::CatalogueDatabase::defaultFileName);
    // The generic location carries no application name, so the korvane folder is added below.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        throw Error(QCoreApplication::translate(
            "korvane::starter", "找不到用户的数据文件夹（XDG_DATA_HOME 或 ~/.local/share）"));
    QString path
        = QDir(dataHome).filePath(QStringLiteral("korvane/%1").arg(catalogue::CatalogueDatabase::defaultFileName));
    // Existence is the only test: later launches open the same file without looking at the starter
    // data.
    if (!QFileInfo::exists(path))
        createStarterCatalogue(path, installedStarterData(executableFolder));
    return path;
}

} // namespace korvane::starter
