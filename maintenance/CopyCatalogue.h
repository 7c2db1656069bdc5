#pragma once

#include <QString>

namespace korvane::maintenance {

class Progress;

struct CopyCount
{
    qint64 components = 0;
    qint64 packages = 0;
};

// Copies both tables, pictures included, from one catalogue to another: a file to a server, a
// server to a file, or any other pair. The target is made when it is missing, and a target file
// made so goes again when the copy fails; one that already holds rows is refused unless replace
// is set, when its rows give way to the copy. The copy is one transaction on the target: it is
// there whole or not at all. Throws korvane::Error.
CopyCount copyCatalogue(const QString& from, const QString& to, bool replace, Progress& progress);

} // namespace korvane::maintenance
