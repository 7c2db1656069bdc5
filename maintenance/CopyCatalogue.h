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
// server to a file, or any other pair. A missing target file is made under a name of its own and
// put in its place once the copy is complete, and the tables of an empty database on a server are
// made in the copy's transaction: a copy that fails, or is killed, leaves nothing it made. A
// target that already holds rows is refused unless replace is set, when its rows give way to the
// copy. The copy is one transaction on the target: it is there whole or not at all. Throws
// korvane::Error.
CopyCount copyCatalogue(const QString& from, const QString& to, bool replace, Progress& progress);

} // namespace korvane::maintenance
