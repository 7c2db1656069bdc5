#include "QtPrinters.h"
#include "support/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using korvane::testing::CliOutcome;

namespace {

const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");

QByteArray contentOf(const QByteArray& path)
{
    QByteArray bytes;
    const int file = ::open(path.constData(), O_RDONLY);
    if (file < 0)
        return bytes;
    char chunk[65536];
    for (ssize_t got; (got = ::read(file, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, got);
    ::close(file);
    return bytes;
}

// The names in a folder as the file system holds them.
QList<QByteArray> entriesOf(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const QByteArray& path)
{
    struct stat status
    { };
    return ::stat(path.constData(), &status) == 0 ? status.st_mode : 0;
}

// The program's arguments are printf formats of their bytes ('lat\351n.ktz'), made by a shell:
// QProcess would pass a name that is not UTF-8 on as another name. One without a backslash is
// passed as it is.
class FileNameBytesTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // QTemporaryDir removes by names Qt encodes, which miss these: they go by their bytes.
    void TearDown() override
    {
        ::nftw(
            folder().constData(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    QByteArray folder() const { return QFile::encodeName(m_dir.path()); }
    QByteArray at(const QByteArray& name) const { return folder() + '/' + name; }
    QString shown(const char* readable) const { return m_dir.path() + QLatin1Char('/') + QString::fromUtf8(readable); }

    CliOutcome run(const QStringList& formats) const
    {
        QString script = QStringLiteral("exec \"$0\"");
        for (const QString& format : formats)
            script += format.contains(QLatin1Char('\\')) ? QStringLiteral(" \"$(printf '%1')\"").arg(format)
                                                         : QStringLiteral(" '%1'").arg(format);
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(GetParam()));
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(m_dir.path());
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(KORVANE_CLI)});
        shell.closeWriteChannel();
        CliOutcome outcome;
        outcome.crashed = !shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit;
        outcome.status = shell.exitCode();
        outcome.out = QString::fromUtf8(shell.readAllStandardOutput());
        outcome.err = QString::fromUtf8(shell.readAllStandardError());
        return outcome;
    }

    QTemporaryDir m_dir;
};

} // namespace

// A name that is not UTF-8 reads, makes and replaces that very file, in the folder it names, and
// nothing else.
TEST_P(FileNameBytesTest, NamesThatAreNotUtf8OpenThatVeryFile)
{
    const QByteArray exchange = contentOf(QFile::encodeName(sample));
    {
        const int file = ::open(at("lat\xe9n.ktz").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, exchange.constData(), std::size_t(exchange.size())), exchange.size());
        ::close(file);
    }
    const CliOutcome expected = korvane::testing::runCli({QStringLiteral("show"), sample});
    const CliOutcome shown = run({QStringLiteral("show"), QStringLiteral("lat\\351n.ktz")});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, expected.out);

    const CliOutcome imported = run({QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("import"),
        QStringLiteral("lat\\351n.ktz")});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("导入新数据119条\n"));
    const CliOutcome found = run({QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("search"),
        QStringLiteral("--code"), QStringLiteral("A7")});
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.count(QLatin1Char('\n')), 3);

    // Made whole under its own name, and replaced so, keeping the file's permissions.
    const QStringList exportIt {QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("export"),
        QStringLiteral("out\\376.ktz")};
    ASSERT_EQ(run(exportIt).status, 0);
    const QByteArray written = contentOf(at("out\xfe.ktz"));
    EXPECT_TRUE(written.startsWith("<xml")) << written.left(40).toStdString();
    ASSERT_EQ(::chmod(at("out\xfe.ktz").constData(), 0640), 0);
    ASSERT_EQ(::truncate(at("out\xfe.ktz").constData(), 3), 0);
    const CliOutcome replaced = run(exportIt);
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_TRUE(contentOf(at("out\xfe.ktz")) == written);
    EXPECT_EQ(modeOf(at("out\xfe.ktz")) & 07777, mode_t(0640));

    // A folder whose name is not UTF-8 either.
    ASSERT_EQ(::mkdir(at("d\xe9r").constData(), 0755), 0);
    EXPECT_EQ(run({QStringLiteral("--db"), QStringLiteral("d\\351r/x\\377.mdb"), QStringLiteral("import"),
                      QStringLiteral("lat\\351n.ktz")})
                  .status,
        0);
    EXPECT_EQ(run({QStringLiteral("--db"), QStringLiteral("d\\351r/x\\377.mdb"), QStringLiteral("export"),
                      QStringLiteral("d\\351r/o\\376.ktz")})
                  .status,
        0);
    EXPECT_TRUE(contentOf(at("d\xe9r/o\xfe.ktz")) == written);
    EXPECT_EQ(entriesOf(at("d\xe9r")), (QList<QByteArray> {"o\xfe.ktz", "x\xff.mdb"}));
    EXPECT_EQ(entriesOf(folder()), (QList<QByteArray> {"db\xff.mdb", "d\xe9r", "lat\xe9n.ktz", "out\xfe.ktz"}));
}

// Messages show such a name with its bytes as \xe9, on stderr and on stdout alike.
TEST_P(FileNameBytesTest, MessagesShowTheBytesReadably)
{
    const CliOutcome missing = run({QStringLiteral("show"), QStringLiteral("nope\\351.ktz")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, QStringLiteral("korvane-cli: 交换文件 %1 不存在。\n").arg(shown("nope\\xe9.ktz")));

    ASSERT_EQ(run({QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("package"),
                      QStringLiteral("SOT-23")})
                  .status,
        0);
    const CliOutcome copied
        = run({QStringLiteral("copy"), QStringLiteral("db\\377.mdb"), QStringLiteral("c\\376py.mdb")});
    EXPECT_EQ(copied.status, 0) << copied.err.toStdString();
    EXPECT_EQ(copied.out, QStringLiteral("已复制 0 个器件、1 个封装到目录文件 %1。\n").arg(shown("c\\xfepy.mdb")));
    const CliOutcome itself
        = run({QStringLiteral("copy"), QStringLiteral("db\\377.mdb"), QStringLiteral("./db\\377.mdb")});
    EXPECT_EQ(itself.status, 1);
    EXPECT_TRUE(itself.err.contains(
        QStringLiteral("不能把目录复制到它自己：") + QStringLiteral("目录文件 ") + shown("db\\xff.mdb")))
        << itself.err.toStdString();
    const CliOutcome journal = run({QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("export"),
        QStringLiteral("db\\377.mdb-wal")});
    EXPECT_EQ(journal.status, 1);
    EXPECT_TRUE(journal.err.contains(QStringLiteral("正在使用的目录文件 ") + shown("db\\xff.mdb")))
        << journal.err.toStdString();
    // A name that differs only in its other bytes is another file.
    EXPECT_EQ(run({QStringLiteral("--db"), QStringLiteral("db\\377.mdb"), QStringLiteral("export"),
                      QStringLiteral("db\\376.mdb-wal")})
                  .status,
        0);
}

// Control characters in a name (an escape that colours a terminal, a line break) are shown as
// \x1b and \n, in every name a message holds: files, folders and a server's socket folder.
TEST_P(FileNameBytesTest, MessagesEscapeControlCharactersInNames)
{
    ASSERT_EQ(::mkdir(at("d\x1b[1m").constData(), 0755), 0);
    {
        const int file = ::open(at("bad\x1b]0;title\x07.ktz").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "not xml", 7), 7);
        ::close(file);
    }
    struct Case
    {
        QStringList arguments;
        QString shown; // the name as the message shows it
    };
    const Case cases[] = {
        {{QStringLiteral("show"), QStringLiteral("nope\\033[31mRED\\n.ktz")}, shown("nope\\x1b[31mRED\\n.ktz")},
        {{QStringLiteral("--db"), QStringLiteral("no\\tpe\\r.mdb"), QStringLiteral("search"), QStringLiteral("--code"),
             QStringLiteral("1A")},
            shown("no\\tpe\\r.mdb")},
        {{QStringLiteral("--db"), QStringLiteral("gone\\033[2J/x.mdb"), QStringLiteral("import"), sample},
            shown("gone\\x1b[2J")},
        {{QStringLiteral("show"), QStringLiteral("bad\\033]0;title\\007.ktz")}, shown("bad\\x1b]0;title\\x07.ktz")},
        {{QStringLiteral("--db"), QStringLiteral("db.mdb"), QStringLiteral("export"), QStringLiteral("d\\033[1m")},
            shown("d\\x1b[1m")},
        {{QStringLiteral("--db"), QStringLiteral("d\\033[1m/\\302\\233x.mdb"), QStringLiteral("package"),
             QStringLiteral("--list")},
            shown("d\\x1b[1m/\\xc2\\x9bx.mdb")},
        {{QStringLiteral("--db"), QStringLiteral("host=/nowhere\\033[2J dbname=parts"), QStringLiteral("check")},
            QStringLiteral("/nowhere\\x1b[2J")},
    };
    ASSERT_EQ(run({QStringLiteral("--db"), QStringLiteral("db.mdb"), QStringLiteral("import"), sample}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliOutcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.err.contains(c.shown)) << outcome.err.toStdString();
        // One line, and nothing in it a terminal would take for a command.
        ASSERT_TRUE(outcome.err.endsWith(QLatin1Char('\n')));
        const QString line = outcome.err.chopped(1);
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](QChar c) {
            return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
        })) << outcome.err.toStdString();
    }
}

// The window takes its --db from the same bytes: the catalogue it makes is that very file.
TEST_P(FileNameBytesTest, TheWindowOpensTheFileItIsNamed)
{
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(GetParam()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(m_dir.path());
    window.start(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --db \"$(printf 'w\\351.mdb')\""),
                                  QStringLiteral(KORVANE_WINDOW)});
    ASSERT_TRUE(window.waitForStarted());
    // The window makes its catalogue as it opens; it runs until it is ended.
    while (modeOf(at("w\xe9.mdb")) == 0 && window.state() == QProcess::Running)
        window.waitForFinished(50);
    const bool running = window.state() == QProcess::Running;
    window.terminate();
    window.waitForFinished(120000);
    EXPECT_TRUE(running) << window.readAllStandardError().toStdString();
    // Ended while it made the tables, it may leave the file's journal beside it; nothing else.
    for (const QByteArray& name : entriesOf(folder()))
        EXPECT_TRUE(name == "w\xe9.mdb" || name == "w\xe9.mdb-journal") << name.toHex().toStdString();
    EXPECT_NE(modeOf(at("w\xe9.mdb")), mode_t(0));
}

// Tests and CI may run under the C locale as well as a UTF-8 one.
INSTANTIATE_TEST_SUITE_P(Locales, FileNameBytesTest, ::testing::Values("C.UTF-8", "C"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.param) == "C" ? std::string("C") : std::string("Utf8");
    });
