#pragma once

#include <QString>

namespace korvane::sqlite {

// Whether another process holds one of SQLite's locks on a catalogue file: a reader's shared lock,
// or a writer's reserved, pending or exclusive one, as the system lists the locks of every process
// (/proc/locks). Asked without taking a lock, so that asking keeps nobody out. False where the
// list cannot be read: nobody is known to hold the file then.
bool lockedByAnotherProcess(const QString& file);

} // namespace korvane::sqlite
