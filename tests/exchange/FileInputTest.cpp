#include "TestSupport.h"
#include "support/FifoWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

QString fileError(
    const QString& path, qint64 limit = maxFileBytes, korvane::Streams streams = korvane::Streams::Refused)
{
    try {
        readRecordsetFile(path, limit, streams);
    } catch (const korvane::Error& error) {
        return error.message().isEmpty() ? QStringLiteral("(empty message)") : error.message();
    }
    return {};
}

class FileInput : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

// What could give bytes for ever, or none, is refused before a byte is read; the message names
// the file with its whole path.
TEST_F(FileInput, onlyRegularFilesAreRead)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.ktz")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ktz")));
    const struct
    {
        QString path;
        const char* kind;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "是设备"},
        {path("pipe.ktz"), "是命名管道"},
        {path("folder.ktz"), "是文件夹"},
    };
    for (const auto& c : cases) {
        const QString error = fileError(c.path);
        EXPECT_TRUE(error.startsWith(c.path + QLatin1Char(' ') + QString::fromUtf8(c.kind))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("不是普通文件"))) << error.toStdString();
    }
}

TEST_F(FileInput, aRelativePathIsNamedInFull)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const QString error = fileError(QStringLiteral("missing.ktz"));
    QDir::setCurrent(previous);
    EXPECT_TRUE(error.contains(QDir(m_dir.path()).filePath(QStringLiteral("missing.ktz")))) << error.toStdString();
}

TEST_F(FileInput, nothingPastTheLimitIsRead)
{
    const QByteArray bytes = written(componentColumns(), {{text("BC847B"), text("1F"), null, null, null, null}});
    QFile file(path("small.ktz"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_TRUE(fileError(path("small.ktz"), bytes.size()).isEmpty());
    EXPECT_TRUE(fileError(path("small.ktz"), bytes.size() - 1).contains(QStringLiteral("超过上限")));

    // A gigabyte of nothing on disk: refused by its size, without reading it.
    QFile sparse(path("sparse.ktz"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(maxFileBytes + 1));
    sparse.close();
    EXPECT_TRUE(fileError(path("sparse.ktz")).contains(QStringLiteral("超过上限（1 GiB）")))
        << fileError(path("sparse.ktz")).toStdString();

    // The kernel's files report a size of 0: the reading itself must stop at the limit.
    const QString error = fileError(QStringLiteral("/proc/self/smaps"), 100);
    EXPECT_TRUE(error.contains(QStringLiteral("/proc/self/smaps 超过上限（100 字节）"))) << error.toStdString();
}

} // namespace

// Where streams are read, a FIFO is read to its end once a writer comes, and held to the limit:
// a stream that goes on past it is refused having been read no further than the limit and a byte.
TEST_F(FileInput, aStreamIsReadWithinTheLimit)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.ktz")).constData(), 0600), 0);
    const QByteArray bytes = written(componentColumns(), {{text("BC847B"), text("1F"), null, null, null, null}});
    {
        korvane::testing::FifoWriter writer(path("pipe.ktz"), bytes, false);
        const Recordset read = readRecordsetFile(path("pipe.ktz"), maxFileBytes, korvane::Streams::Read);
        EXPECT_EQ(writer.finish(), bytes.size());
        ASSERT_EQ(read.rows.size(), std::size_t(1));
        EXPECT_EQ(read.rows[0][0], text("BC847B"));
    }
    for (const qint64 limit : {qint64(100), qint64(200000)}) {
        SCOPED_TRACE(limit);
        korvane::testing::FifoWriter writer(path("pipe.ktz"), QByteArray(4096, '<'), true);
        const QString error = fileError(path("pipe.ktz"), limit, korvane::Streams::Read);
        const qint64 sent = writer.finish();
        EXPECT_EQ(error,
            QStringLiteral("交换文件 %1 超过上限（%2），不能读入。").arg(path("pipe.ktz"), korvane::sizeText(limit)));
        EXPECT_GE(sent, limit + 1);
        EXPECT_LE(sent, limit + 1 + writer.capacity());
    }
    // Without streams the FIFO is refused before a writer is waited for.
    EXPECT_TRUE(fileError(path("pipe.ktz")).contains(QStringLiteral("是命名管道")))
        << fileError(path("pipe.ktz")).toStdString();
}
