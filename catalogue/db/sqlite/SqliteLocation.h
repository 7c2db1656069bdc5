#pragma once

#include <QString>

namespace korvane::sqlite {

// What a catalogue location names for SQLite: a file name, or a file: URI (file:x.mdb?mode=ro,
// file:///srv/parts.mdb) that SQLite opens with its parameters. The program's own checks (is
// the file there, can it be written, is it the file being exported onto) look at the file it
// names.
struct Location
{
    QString file; // the file it names, as a name to open
    bool uri = false;
    QString mode; // the URI's mode= ("ro", "rw", "rwc"); empty when it has none
    bool immutable = false; // the URI's immutable=1: SQLite opens the file read-only
    // Why the location names no file a catalogue can live in (an in-memory or a temporary
    // database, another host); empty when it names one.
    QString problem;

    bool readOnly() const { return mode == QLatin1String("ro") || immutable; }
    // Whether SQLite may make the file when it is missing (mode=ro and mode=rw say it must be there).
    bool mayCreate() const { return !immutable && (mode.isEmpty() || mode == QLatin1String("rwc")); }
};

Location locationOf(const QString& location);
// The URI with its mode= no wider than widest ("ro", "rw" or "rwc"), its other parts as they
// were: SQLite refuses a mode wider than the flags it opens with, and the program's narrower
// flags win. Any other location is returned as it is.
QString withModeAtMost(const QString& location, const QString& widest);
// The file a location names: itself unless it is a file: URI.
QString fileOf(const QString& location);
bool isUri(const QString& location);

} // namespace korvane::sqlite
