#include "core/FileName.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace korvane;

// Every byte string comes back from the QString it is kept in; one that is UTF-8 is the QString
// Qt makes of it, and the others differ from each other where their bytes differ.
TEST(FileName, BytesComeBackAsTheyWere)
{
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
    QStringList seen;
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString name = fileNameFromBytes(bytes);
        EXPECT_TRUE(fileNameBytes(name) == bytes) << fileNameBytes(name).toHex().toStdString();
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
    EXPECT_EQ(readableNames(QStringLiteral("文件 ") + fileNameFromBytes("lat\xe9n \xf0\x9f\x98\x80\xff.ktz")),
        QStringLiteral("文件 lat\\xe9n \U0001F600\\xff.ktz"));
    EXPECT_EQ(readableNames(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(FileName, AbsoluteNamesKeepTheBytes)
{
    const QString odd = fileNameFromBytes("d\xe9r/../x\xff.mdb");
    EXPECT_EQ(absoluteFileName(odd), QDir::currentPath() + QLatin1Char('/') + fileNameFromBytes("x\xff.mdb"));
    EXPECT_EQ(absoluteFileName(QStringLiteral("/a/./b//c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(folderOf(fileNameFromBytes("/srv/d\xe9r/x.mdb")), fileNameFromBytes("/srv/d\xe9r"));
    EXPECT_EQ(folderOf(QStringLiteral("/x.mdb")), QStringLiteral("/"));
}
