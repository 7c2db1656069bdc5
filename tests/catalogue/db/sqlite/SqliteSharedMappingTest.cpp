#include "catalogue/db/sqlite/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Connections that ask for a mapping of their catalogue read its pages where one shared mapping
// of the file holds them. What they read must be what a connection reading every page with a
// read of its own gets, whatever another connection did to the file meanwhile.
namespace korvane::sqlite {
namespace {

constexpr qint64 mappedMiB = 64;

class SharedMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("ktz.mdb"));
        Connection made(m_path, Connection::Mode::Create);
        made.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        addRows(made, 0, 3000);
    }

    static void addRows(Connection& connection, int first, int count)
    {
        db::Transaction transaction(connection);
        db::Statement insert = connection.prepare(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"));
        for (int id = first; id < first + count; ++id) {
            insert.bindInt64(1, id);
            insert.bindText(2, QStringLiteral("row %1 ").arg(id).repeated(20));
            insert.run();
        }
        transaction.commit();
    }

    // What the table holds, as one text: every row's id and a digest of its value.
    static QString contents(Connection& connection)
    {
        db::Statement read = connection.prepare(
            QStringLiteral("SELECT count(*), total(id * length(v)), group_concat(substr(v, 1, 12), '|') FROM t"));
        EXPECT_TRUE(read.step());
        return read.text(0) + u'/' + read.text(1) + u'/' + read.text(2);
    }

    // How many mappings of the catalogue file this process holds.
    int mappingsOfTheFile() const
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray file = QFileInfo(m_path).canonicalFilePath().toUtf8();
        int found = 0;
        for (const QByteArray& line : maps.readAll().split('\n'))
            found += line.endsWith(' ' + file) ? 1 : 0;
        return found;
    }

    QTemporaryDir m_folder;
    QString m_path;
};

TEST_F(SharedMappingTest, ReadersShareOneMappingAndSeeWhatAnotherConnectionCommits)
{
    Connection writer(m_path, Connection::Mode::OpenExisting);
    Connection first(m_path, Connection::Mode::OpenExisting);
    Connection second(m_path, Connection::Mode::OpenExisting);
    const auto firstMapped = first.tuneFor(2, mappedMiB);
    const auto secondMapped = second.tuneFor(2, mappedMiB);
    EXPECT_EQ(contents(first), contents(writer));
    EXPECT_EQ(contents(second), contents(writer));
    if (QFileInfo::exists(QStringLiteral("/proc/self/maps"))) {
        EXPECT_EQ(mappingsOfTheFile(), 1);
    }

    // Changed where the mapping reaches, then grown far past it.
    writer.execute("UPDATE t SET v = 'changed ' || v WHERE id % 7 = 0");
    addRows(writer, 3000, 20000);
    const QString now = contents(writer);
    EXPECT_EQ(contents(first), now);
    EXPECT_EQ(contents(second), now);
}

TEST_F(SharedMappingTest, AFileShrunkUnderTheMappingIsReadAsItNowIs)
{
    Connection writer(m_path, Connection::Mode::OpenExisting);
    addRows(writer, 3000, 20000);
    Connection reader(m_path, Connection::Mode::OpenExisting);
    const auto mapped = reader.tuneFor(2, mappedMiB);
    EXPECT_EQ(contents(reader), contents(writer));

    // Pages past the new end are gone from the mapping: a read of them would stop the process.
    writer.execute("DELETE FROM t WHERE id >= 100");
    writer.execute("VACUUM");
    EXPECT_EQ(contents(reader), contents(writer));
    addRows(writer, 100, 500);
    EXPECT_EQ(contents(reader), contents(writer));
}

TEST_F(SharedMappingTest, AFilePutInTheConnectionsPlaceIsNotReadForIt)
{
    Connection reader(m_path, Connection::Mode::OpenExisting);
    const QString before = contents(reader);

    // Another catalogue moved over the name: the open connection still reads the file it opened.
    const QString other = m_folder.filePath(QStringLiteral("other.mdb"));
    {
        Connection made(other, Connection::Mode::Create);
        made.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        addRows(made, 50000, 5000);
    }
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QFile::rename(other, m_path));
    Connection replacement(m_path, Connection::Mode::OpenExisting);
    const auto replacementMapped = replacement.tuneFor(2, mappedMiB);
    const QString after = contents(replacement);
    ASSERT_NE(after, before);

    const auto mapped = reader.tuneFor(2, mappedMiB);
    EXPECT_EQ(contents(reader), before);
    EXPECT_EQ(contents(replacement), after);
}

} // namespace
} // namespace korvane::sqlite
