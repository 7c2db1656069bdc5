#pragma once

#include "core/UserFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvane::dataset {
class TableDataset;
}

// What a new user starts with: the sample components and the starter footprints.
namespace korvane::starter {

// Adds the package when the table lacks it and stores the given pictures (BMP, PNG or JPEG files,
// stored as BMP); an empty file name leaves that picture as it is. Every picture is read before
// anything is written, so a bad file changes nothing; streams: whether a FIFO or the standard
// input is read. Throws korvane::Error.
void storePackagePictures(dataset::TableDataset& packages, const QString& name, const QString& imageFile,
    const QString& outlineFile = {}, Streams streams = Streams::Refused);

// The same in two steps, for a caller that reads the pictures before it opens the catalogue
// (which may make it): each picture as it is stored, none for a picture left as it is.
struct StoredPictures
{
    std::optional<QByteArray> image;
    std::optional<QByteArray> outline;
};
StoredPictures readPackagePictures(const QString& imageFile, const QString& outlineFile, Streams streams);
void storePackagePictures(dataset::TableDataset& packages, const QString& name, const StoredPictures& pictures);

struct StarterData
{
    QString sampleFile; // an exchange file of components
    QString footprintFolder; // NAME.bmp is the footprint of the package NAME
};

// The starter data an installed program ships in share/korvane beside its bin folder.
StarterData installedStarterData(const QString& executableFolder);

// Creates the catalogue file with the sample components and one package per footprint picture.
// It is made under a temporary name beside its place and renamed into place once complete, so
// that a failure leaves no catalogue behind. Throws korvane::Error naming the file and the reason.
void createStarterCatalogue(const QString& databasePath, const StarterData& data);

// The catalogue the window opens: the one --db names (a file, a file: URI or a server), else the
// one KORVANE_DB names, else ktz.mdb in the current directory; with --desktop, as the desktop
// entry starts it, ktz.mdb in the user's data folder (XDG data home, korvane/), made from the
// installed starter data on the first launch. arguments: the program's name first. A command line
// it cannot read (WindowCommandLine) throws commandline::UsageError.
QString catalogueForLaunch(const QStringList& arguments, const QString& executableFolder);

} // namespace korvane::starter
