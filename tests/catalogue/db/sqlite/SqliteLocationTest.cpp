/*
 * Two tables of cases pin how a location string is read and how its mode is narrowed. The first
 * sends each string through locationOf and compares the file, mode, read-only flag and problem,
 * then asks fileOf for the same file. The second gives withModeAtMost a location and a limit and
 * compares the whole returned string.
 */
#include "catalogue/db/sqlite/SqliteLocation.h"

#include "QtPrinters.h"
#include "core/FileName.h"

#include <gtest/gtest.h>

using namespace korvane;

// A file: URI names the file SQLite opens for it, with its parameters; one that names no lasting
// file says why.
TEST(SqliteLocation, UrisNameTheFileSqliteOpens)
{
    struct Case
    {
        QString location;
        // Expected even where the location is refused: file::memory: still yields :memory: beside
        // its problem.
        QString file;
        QString mode;
        // Set by mode=ro or by immutable=1, so a row can be read-only with an empty mode.
        bool readOnly;
        bool refused;
    };
    // The scheme is matched by case: FILE:x.mdb stays a plain file name. The escape %E9 stands for
    // one raw byte that is not valid UTF-8 here, so that row builds its expected name from bytes.
    const Case cases[] = {
        {QStringLiteral("ktz.mdb"), QStringLiteral("ktz.mdb"), {}, false, false},
        {QStringLiteral("file:ktz.mdb"), QStringLiteral("ktz.mdb"), {}, false, false},
        {QStringLiteral("file:ktz.mdb?mode=ro"), QStringLiteral("ktz.mdb"), QStringLiteral("ro"), true, false},
        {QStringLiteral("file:///srv/parts.mdb?cache=shared&mode=rwc"), QStringLiteral("/srv/parts.mdb"),
            QStringLiteral("rwc"), false, false},
        {QStringLiteral("file://localhost/srv/a%20b.mdb#x"), QStringLiteral("/srv/a b.mdb"), {}, false, false},
        {QStringLiteral("file:x.mdb?immutable=1"), QStringLiteral("x.mdb"), {}, true, false},
        {QStringLiteral("file:lat%E9n.mdb"), fileNameFromBytes("lat\xe9n.mdb"), {}, false, false},
        {QStringLiteral("FILE:x.mdb"), QStringLiteral("FILE:x.mdb"), {}, false, false},
        {QStringLiteral("file://bench-2/srv/x.mdb"), QStringLiteral("/srv/x.mdb"), {}, false, true},
        {QStringLiteral("file::memory:"), QStringLiteral(":memory:"), {}, false, true},
        {QStringLiteral("file:x.mdb?mode=memory"), QStringLiteral("x.mdb"), QStringLiteral("memory"), false, true},
        {QStringLiteral("file:"), QString(), {}, false, true},
        {QStringLiteral(":memory:"), QStringLiteral(":memory:"), {}, false, true},
        {QString(), QString(), {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const sqlite::Location named = sqlite::locationOf(c.location);
        EXPECT_EQ(named.file, c.file);
        EXPECT_EQ(named.mode, c.mode);
        EXPECT_EQ(named.readOnly(), c.readOnly);
        EXPECT_EQ(!named.problem.isEmpty(), c.refused) << named.problem.toStdString();
        EXPECT_EQ(sqlite::fileOf(c.location), c.file);
    }
}

// The program's narrower flags win over a URI's wider mode, which SQLite would refuse with them.
TEST(SqliteLocation, AModeIsNarrowedToWhatTheProgramOpensFor)
{
    struct Case
    {
        QString location;
        QString widest;
        QString opened;
    };
    // The modes widen from ro through rw to rwc. Only the value of a wider mode changes; other
    // parameters, the fragment and escapes such as %E9 stay as written. A URI without a mode gains
    // none, and in a plain name ?mode=rwc is part of the name.
    const Case cases[] = {
        {QStringLiteral("file:x.mdb?mode=rwc"), QStringLiteral("rw"), QStringLiteral("file:x.mdb?mode=rw")},
        {QStringLiteral("file:x.mdb?cache=shared&mode=rw#f"), QStringLiteral("ro"),
            QStringLiteral("file:x.mdb?cache=shared&mode=ro#f")},
        {QStringLiteral("file:x.mdb?mode=ro"), QStringLiteral("rw"), QStringLiteral("file:x.mdb?mode=ro")},
        {QStringLiteral("file:x.mdb?mode=rwc"), QStringLiteral("rwc"), QStringLiteral("file:x.mdb?mode=rwc")},
        {QStringLiteral("file:x.mdb"), QStringLiteral("ro"), QStringLiteral("file:x.mdb")},
        {QStringLiteral("x.mdb?mode=rwc"), QStringLiteral("ro"), QStringLiteral("x.mdb?mode=rwc")},
        {QStringLiteral("file:lat%E9n.mdb?mode=rw"), QStringLiteral("ro"), QStringLiteral("file:lat%E9n.mdb?mode=ro")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(sqlite::withModeAtMost(c.location, c.widest), c.opened);
    }
}
