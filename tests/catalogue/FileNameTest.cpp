/*
 * Checks how a file name's bytes travel through a QString, and how a plain path or file: URI is
 * turned into the file and mode SQLite gets. The first three tests build names with
 * fileNameFromBytes and follow them back to bytes, into message text and through path handling.
 * The other two run tables of locations through locationOf, fileOf and withModeAtMost, comparing
 * results as exact text. Expected names holding undecodable bytes are themselves made with
 * fileNameFromBytes, so those checks lean on the round trip proved by the first test.
 */
#include "catalogue/FileName.h"

#include "QtPrinters.h"
#include "catalogue/SqliteLocation.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace korvane;

// Every byte string comes back from the QString it is kept in; one that is UTF-8 is the QString
// Qt makes of it, and the others differ from each other where their bytes differ.
TEST(FileName, BytesComeBackAsTheyWere)
{
    // A \x escape swallows every hex digit after it, so a new row whose next character is 0-9 or
    // a-f needs its literal split in two.
    const QByteArray names[] = {
        "ktz.mdb",
        "\xe4\xb8\xad\xe6\x96\x87.ktz", // 中文
        "emoji \xf0\x9f\x98\x80.ktz",
        "lat\xe9n.ktz",
        "db\xff.mdb",
        "out\xfe",
        "\x80\xbf",
        "cut \xe4\xb8",
        "overlong \xc0\xaf \xe0\x80\xaf",
        "surrogate \xed\xa0\x80 \xed\xb2\x80",
        "past U+10FFFF \xf4\x90\x80\x80",
        "\xf0\x9f\x98\x80\xe9",
        "",
    };
    // Holds the names of the earlier rows. Each row needs distinct bytes, or the check against it
    // fails for a correct conversion.
    QStringList seen;
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString name = fileNameFromBytes(bytes);
        EXPECT_TRUE(fileNameBytes(name) == bytes) << fileNameBytes(name).toHex().toStdString();
        // fromUtf8 puts U+FFFD in place of what it cannot decode, so only valid UTF-8 survives the
        // trip: "lat\xe9n" would come back with \xef\xbf\xbd where \xe9 stood.
        const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
        EXPECT_EQ(qtCanOpen(name), utf8);
        if (utf8) {
            EXPECT_EQ(name, QString::fromUtf8(bytes));
            EXPECT_TRUE(QFile::encodeName(name) == bytes);
        }
        EXPECT_FALSE(seen.contains(name));
        seen << name;
    }
    // Two names that differ in one byte Qt cannot decode stay two.
    EXPECT_NE(fileNameFromBytes("a\xe9"), fileNameFromBytes("a\xe8"));
}

TEST(FileName, MessagesShowTheKeptBytes)
{
    // Only bytes outside valid UTF-8 are spelled out: \xe9 before "n" and the lone \xff become
    // escapes, while the four bytes between them still show as one emoji. Ordinary text around the
    // name passes unchanged, so a whole message can be given.
    EXPECT_EQ(readableNames(QStringLiteral("文件 ") + fileNameFromBytes("lat\xe9n \xf0\x9f\x98\x80\xff.ktz")),
        QStringLiteral("文件 lat\\xe9n \U0001F600\\xff.ktz"));
    EXPECT_EQ(readableNames(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(FileName, AbsoluteNamesKeepTheBytes)
{
    // The ".." cancels the folder along with its odd byte, while the \xff in the last part has to
    // survive the cleaning.
    const QString odd = fileNameFromBytes("d\xe9r/../x\xff.mdb");
    EXPECT_EQ(absoluteFileName(odd), QDir::currentPath() + QLatin1Char('/') + fileNameFromBytes("x\xff.mdb"));
    EXPECT_EQ(absoluteFileName(QStringLiteral("/a/./b//c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(folderOf(fileNameFromBytes("/srv/d\xe9r/x.mdb")), fileNameFromBytes("/srv/d\xe9r"));
    // A file directly under the root has "/" as its folder, not an empty text.
    EXPECT_EQ(folderOf(QStringLiteral("/x.mdb")), QStringLiteral("/"));
}

// A file: URI names the file SQLite opens for it, with its parameters; one that names no lasting
// file says why.
TEST(SqliteLocation, UrisNameTheFileSqliteOpens)
{
    // The file and mode are compared on refused rows too, so a location that is turned down still
    // has to be taken apart as listed.
    struct Case
    {
        QString location;
        QString file;
        QString mode;
        bool readOnly;
        bool refused;
    };
    // Percent escapes are decoded to bytes and the fragment is dropped: "a%20b.mdb#x" gives "a
    // b.mdb". With immutable=1 the location is read-only though its mode stays empty. An
    // upper-case "FILE:" is no URI but part of a plain name, and a host other than localhost is
    // refused.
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
        // Qt compares a null QString equal to an empty one, so this does not tell a missing mode
        // from an empty one.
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
    // Modes widen from ro through rw to rwc, and the second column is the ceiling. With ceiling
    // rw, rwc drops to rw but ro stays ro. No mode is added where the URI has none, and in a plain
    // path "?mode=rwc" belongs to the file name.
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
