#pragma once

struct sqlite3;

namespace korvane::sqlite {

// Puts the program's own LIKE in place of the engine's on a connection. It matches as the
// engine's does, and as a snapshot's search does with the same matcher; unlike the engine's as
// Debian builds it, it takes a value stored as a blob as its text, which the window finds too.
// So a search needs no CAST around the column, which cost each row of a scan an operation.
void useProgramsLike(sqlite3* db);

} // namespace korvane::sqlite
