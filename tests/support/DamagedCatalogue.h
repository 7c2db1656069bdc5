#pragma once

#include "app/starter/Starter.h"
#include "catalogue/db/sqlite/Sqlite.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace korvane::testing {

// The starter catalogue as scripts/setup.sh makes it: the sample components, then the shipped
// footprints.
inline void makeStarterCatalogue(const QString& path)
{
    starter::createStarterCatalogue(path, {QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"),
                                              QStringLiteral(KORVANE_SOURCE_DIR "/packages/footprints/bmp")});
}

// What 1,200 bytes inside a page are overwritten with: all ones, which leaves the page's rows
// unfound; or a running pattern, which leaves some unfound and makes one fail to read.
enum class Garbage { Ones, Pattern };

inline const char* garbageName(Garbage garbage)
{
    return garbage == Garbage::Ones ? "all ones" : "a pattern";
}

// Overwrites 1,200 bytes from byte 1,500 of the middle leaf page of a table, as a bad sector or a
// stray write leaves it, and gives the rowids the file can no longer give.
inline std::vector<std::int64_t> damageLeafPage(const QString& path, const QString& table, Garbage garbage)
{
    std::vector<std::int64_t> rowids;
    qint64 at = 0;
    {
        sqlite::Connection sound(path, sqlite::Connection::Mode::OpenExisting);
        db::Statement pageSize = sound.prepare(QStringLiteral("PRAGMA page_size"));
        pageSize.step();
        db::Statement leaves = sound.prepare(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' ORDER BY pageno")
                .arg(table));
        std::vector<qint64> pages;
        while (leaves.step())
            pages.push_back(leaves.int64(0));
        EXPECT_GE(pages.size(), 3u) << table.toStdString();
        if (pages.empty())
            return {};
        at = (pages[pages.size() / 2] - 1) * pageSize.int64(0) + 1500;
        db::Statement all = sound.prepare(QStringLiteral("SELECT rowid FROM %1").arg(table));
        while (all.step())
            rowids.push_back(all.int64(0));
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes(1200, '\xFF');
    if (garbage == Garbage::Pattern) {
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 37) & 0xFF);
    }
    EXPECT_TRUE(file.seek(at));
    EXPECT_EQ(file.write(bytes), bytes.size());
    file.close();

    std::vector<std::int64_t> unreadable;
    sqlite::Connection damaged(path, sqlite::Connection::Mode::OpenExisting);
    db::Statement read = damaged.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(table));
    for (const std::int64_t rowid : rowids) {
        read.bindInt64(1, rowid);
        bool found = false;
        try {
            found = read.step();
        } catch (const Error&) { }
        read.reset();
        if (!found)
            unreadable.push_back(rowid);
    }
    EXPECT_FALSE(unreadable.empty()) << table.toStdString() << ", " << garbageName(garbage);
    return unreadable;
}

} // namespace korvane::testing
