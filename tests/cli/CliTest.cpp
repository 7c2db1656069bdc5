#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/Schema.h"
#include "catalogue/Sqlite.h"
#include "exchange/TestSupport.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "packages/HostileInputs.h"
#include "packages/pictures/Pictures.h"
#include "support/CliProcess.h"
#include "support/DamagedCatalogue.h"
#include "support/EngineFixture.h"
#include "support/InProcessCli.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using korvane::testing::CliRun;

CliRun cli(const QStringList& arguments)
{
    return korvane::testing::runCliHere(arguments);
}

QString fixture(const char* name)
{
    return korvane::test::fixturePath("ado-xml", QString::fromLatin1(name));
}

class CliTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The rows of the Component table fixture, as our own writer writes them.
    QString ownComponentFile() const
    {
        QFile file(path("component.ktz"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(korvane::exchange::test::ownComponentFile());
        return file.fileName();
    }
    // A file whose columns are not the Component table's.
    QString otherTableFile() const
    {
        QFile file(path("other.ktz"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(korvane::exchange::test::twoColumnDocument("<rs:data>\r\n\t<z:row A='1' B='2'/>\r\n</rs:data>\r\n"));
        return file.fileName();
    }
    QStringList withDb(const QStringList& arguments) const
    {
        return QStringList {QStringLiteral("--db"), catalogue()} + arguments;
    }
    // The catalogue the commands work on: ktz.mdb here, or a database on the test server.
    QString catalogue() const { return m_catalogue.isEmpty() ? path("ktz.mdb") : m_catalogue; }
    void expectCommandsWorkOn(const QString& componentFile);
    // The sample components, and a red picture as the footprint of SOT-23.
    void seedSampleWithAPicture()
    {
        QImage red(20, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(path("red.png")));
        ASSERT_EQ(
            cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status,
            0);
        ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"),
                          path("red.png")}))
                      .status,
            0);
    }

    QTemporaryDir m_dir;
    QString m_catalogue;
};

// The cases that touch the engine, on a file and on a server.
class CliOnEachEngine : public CliTest, public ::testing::WithParamInterface<korvane::testing::Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_server, GetParam());
        m_catalogue = m_server.location();
    }

    korvane::testing::FreshCatalogue m_server;
};

void expectComponentTableShown(const CliRun& run)
{
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6); // names, four rows, and the last newline
    EXPECT_EQ(lines[0], QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\\r\\nPin 1"))) << lines[1].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("BZX84C5V1\tZ2\t\\N\t\\N\t\\N\t\\N"));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("tab\\there"))) << lines[4].toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("ktz.mdb"))); // show needs no catalogue
}

} // namespace

TEST_F(CliTest, ShowPrintsNamesThenRowsWithEscapes)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    expectComponentTableShown(cli({QStringLiteral("show"), fixture("component-table-as-ado-writes-it.xml")}));

    const CliRun binary = cli({QStringLiteral("show"), fixture("batch-changes-mixed-types-update-insert-delete.xml")});
    EXPECT_EQ(binary.status, 0);
    EXPECT_TRUE(binary.out.contains(QStringLiteral("0101dead"))); // binary values as hex
}

TEST_F(CliTest, ShowPrintsOurOwnFileAlike)
{
    expectComponentTableShown(cli({QStringLiteral("show"), ownComponentFile()}));
}

// Import, export, search and clear on the rows of the Component table fixture.
void CliTest::expectCommandsWorkOn(const QString& componentFile)
{
    CliRun run = cli(withDb({QStringLiteral("import"), componentFile}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("导入新数据4条\n"));
    EXPECT_TRUE(run.err.isEmpty()); // progress only on a terminal

    run = cli(withDb({QStringLiteral("export"), path("out.ktz")}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    run = cli(withDb({QStringLiteral("import"), path("out.ktz")}));
    EXPECT_EQ(run.out, QStringLiteral("导入新数据0条\n"));

    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1")}));
    ASSERT_EQ(run.status, 0);
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E_TYPE\t")));
    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("O'N")}));
    lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("O'NEIL1\t1A\t"))) << lines[1].toStdString();

    run = cli(withDb({QStringLiteral("clear")}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("数据清除完成！\n"));
    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--type"), QString()}));
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
}

TEST_P(CliOnEachEngine, ImportExportSearchAndClearWorkOnTheGivenCatalogue)
{
    expectCommandsWorkOn(ownComponentFile());
}

TEST_F(CliTest, ImportExportSearchAndClearWorkOnTheFileAsAdoWritesIt)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    expectCommandsWorkOn(fixture("component-table-as-ado-writes-it.xml"));
}

TEST_F(CliTest, FailuresGiveAStatusAndAReason)
{
    QFile notes(path("notes.ktz"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an exchange file");
    notes.close();
    struct Case
    {
        QStringList arguments;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {withDb({QStringLiteral("import"), path("notes.ktz")}), 1, "数据文件格式错误！"},
        {withDb({QStringLiteral("import"), otherTableFile()}), 1, "数据文件格式错误！"},
        {{QStringLiteral("show"), path("missing.ktz")}, 1, "missing.ktz"},
        {withDb({QStringLiteral("search"), QStringLiteral("--colour"), QStringLiteral("red")}), 2, "usage"},
        {withDb({QStringLiteral("export")}), 2, "usage"},
        {withDb({QStringLiteral("frobnicate")}), 2, "未知命令"},
        {{}, 2, "没有给出命令"},
        {{QStringLiteral("--db"), path("notes.ktz"), QStringLiteral("clear")}, 1, "不是 Korvane 目录文件"},
        {withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path("notes.ktz")}), 1,
            "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    }
    const CliRun help = cli({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"import FILE", "export FILE", "search --type", "search --code", "clear", "show FILE",
             "package NAME", "package --list", "--db CATALOGUE", "copy FROM TO", "KORVANE_DB"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
}

TEST_P(CliOnEachEngine, PackageAddsRowsAndStoresPictures)
{
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.png")));
    QImage blue(20, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path("blue.bmp")));

    EXPECT_EQ(
        cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path("red.png")}))
            .status,
        0);
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--outline"),
                      path("blue.bmp")}))
                  .status,
        0);
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SC-70")})).status, 0);
    const CliRun list = cli(withDb({QStringLiteral("package"), QStringLiteral("--list")}));
    EXPECT_EQ(list.out, QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\tOUTLINE\n"));

    auto objects = korvane::catalogue::CatalogueObjects::open(catalogue());
    ASSERT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
    const QByteArray image = objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes();
    EXPECT_TRUE(image.startsWith("BM")); // stored as a bitmap whatever it was read from
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(image).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(objects.ADOTable2->fieldByName(QStringLiteral("OUTLINE")).asBytes())
                  .pixelColor(3, 3),
        QColor(Qt::blue));
    EXPECT_EQ(objects.ADOTable2->recordCount(), 2);
}

// A package name is as long as the column counts it: characters, not UTF-16 units.
TEST_P(CliOnEachEngine, PackageNamesCountCharactersAsTheTableDoes)
{
    QString ten;
    for (char32_t c = U'\U0001F600'; c < U'\U0001F600' + 10; ++c)
        ten += QString::fromUcs4(&c, 1);
    const CliRun stored = cli(withDb({QStringLiteral("package"), ten}));
    EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
    const CliRun refused = cli(withDb({QStringLiteral("package"), ten + QStringLiteral("X")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("PACKAGE 的值有 11 个字符，而该列最多只能存 10 个字符")))
        << refused.err.toStdString();
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, ten + QStringLiteral("\t-\t-\n"));
}

// A package row the file can no longer give is not listed as a package without a name: the
// list fails with the damaged-catalogue message naming the file, and prints nothing.
TEST_F(CliTest, PackageListOfADamagedCatalogueFailsNamingTheFile)
{
    korvane::testing::makeStarterCatalogue(path("sound.mdb"));
    const CliRun sound
        = cli({QStringLiteral("--db"), path("sound.mdb"), QStringLiteral("package"), QStringLiteral("--list")});
    ASSERT_EQ(sound.status, 0) << sound.err.toStdString();
    ASSERT_FALSE(sound.out.contains(QStringLiteral("\n\t"))) << "a package without a name";
    for (const korvane::testing::Garbage garbage :
        {korvane::testing::Garbage::Ones, korvane::testing::Garbage::Pattern}) {
        SCOPED_TRACE(korvane::testing::garbageName(garbage));
        QFile::remove(path("ktz.mdb"));
        ASSERT_TRUE(QFile::copy(path("sound.mdb"), path("ktz.mdb")));
        korvane::testing::damageLeafPage(path("ktz.mdb"), QStringLiteral("Package"), garbage);
        const CliRun list = cli(withDb({QStringLiteral("package"), QStringLiteral("--list")}));
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(list.out, QString());
        EXPECT_TRUE(list.err.startsWith(QStringLiteral("korvane-cli: 目录文件 %1 已损坏（").arg(path("ktz.mdb"))))
            << list.err.toStdString();
    }
}

// A picture the decoder can read only in part is refused with the one message, and nothing the
// decoder said on the way reaches the terminal.
TEST_F(CliTest, PackageRefusesAPictureCutShortInOneLine)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
    ASSERT_TRUE(picture.save(path("whole.jpg"), "JPEG", 90));
    ASSERT_TRUE(picture.save(path("whole.png"), "PNG"));
    const auto cut = [&](const char* from, const char* to, double kept) {
        QFile whole(path(from));
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile part(path(to));
        EXPECT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(qsizetype(double(bytes.size()) * kept)));
        return part.fileName();
    };
    for (const QString& file : {cut("whole.jpg", "half.jpg", 0.5), cut("whole.jpg", "most.jpg", 0.9),
             cut("whole.png", "half.png", 0.5), cut("whole.png", "most.png", 0.99)}) {
        SCOPED_TRACE(file.toStdString());
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), file}));
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, QStringLiteral("korvane-cli: Bitmap image is not valid\n"));
    }
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, QString());
    for (const char* whole : {"whole.jpg", "whole.png"}) {
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path(whole)}));
        EXPECT_EQ(run.status, 0) << whole << ": " << run.err.toStdString();
        EXPECT_EQ(run.err, QString()) << whole;
    }
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A catalogue made by another tool, without the indexes this program adds: commands that only
// read leave it exactly as it was; the first command that writes adds them.
TEST_F(CliTest, CommandsThatOnlyReadLeaveTheCatalogueAsItWas)
{
    {
        korvane::sqlite::Connection made(path("ktz.mdb"), korvane::sqlite::Connection::Mode::Create);
        made.execute(korvane::catalogue::createTableSql(korvane::catalogue::componentTable()));
        made.execute(korvane::catalogue::createTableSql(korvane::catalogue::packageTable()));
        made.execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('BC847B', '1F')");
        made.execute("INSERT INTO Package (PACKAGE) VALUES ('SOT-23')");
    }
    const QByteArray before = fileBytes(path("ktz.mdb"));
    const QList<QStringList> reads = {
        {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1F")},
        {QStringLiteral("search"), QStringLiteral("--type"), QString()},
        {QStringLiteral("export"), path("out.ktz")},
        {QStringLiteral("package"), QStringLiteral("--list")},
        {QStringLiteral("check")},
    };
    for (const QStringList& command : reads) {
        const CliRun run = cli(withDb(command));
        EXPECT_EQ(run.status, 0) << command.join(QLatin1Char(' ')).toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(fileBytes(path("ktz.mdb")), before) << command.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
        (QStringList {QStringLiteral("ktz.mdb"), QStringLiteral("out.ktz")}));

    // A command that only reads does not make a catalogue that is not there.
    const CliRun missing = cli({QStringLiteral("--db"), path("none.mdb"), QStringLiteral("search"),
        QStringLiteral("--code"), QStringLiteral("1")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(path("none.mdb"))) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("none.mdb")));

    ASSERT_EQ(cli(withDb({QStringLiteral("import"), path("out.ktz")})).status, 0);
    korvane::sqlite::Connection after(path("ktz.mdb"), korvane::sqlite::Connection::Mode::OpenExisting);
    korvane::sqlite::Statement indexes
        = after.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index'"));
    indexes.step();
    EXPECT_EQ(indexes.int64(0), 2);
}

// The real program with 512 MB of address space: a file that made it read or allocate without bound
// would end it with a signal instead of a reason.
TEST_F(CliTest, PackageRefusesHostileFilesWithinAMemoryLimit)
{
    if (!korvane::testing::addressSpaceLimitsWork())
        GTEST_SKIP() << "an address-space limit cannot hold a program built with AddressSanitizer";
    for (const korvane::testing::RefusedFile& file : korvane::testing::refusedFiles(m_dir.path())) {
        SCOPED_TRACE(file.what);
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), file.path}),
            korvane::testing::littleMemory);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        const QString prefix = QStringLiteral("korvane-cli: ");
        const bool oneLine = run.err.startsWith(prefix) && run.err.indexOf(QLatin1Char('\n')) == run.err.size() - 1;
        EXPECT_TRUE(
            korvane::testing::refusedAsExpected(oneLine ? run.err.sliced(prefix.size()).chopped(1) : run.err, file));
    }
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, QString());
}

// An export onto a disk that fills up says so, and leaves no partial file behind.
TEST_F(CliTest, ExportOntoAFullDiskSaysTheDiskIsFull)
{
    const QString volume = path("small");
    ASSERT_TRUE(QDir().mkdir(volume));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                       QStringLiteral("size=64k"), QStringLiteral("tmpfs"), volume})
        != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (it needs root rights)";
    struct Unmount
    {
        QString volume;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {volume}); }
    } unmount {volume};

    ASSERT_EQ(
        cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status, 0);
    korvane::sqlite::Connection connection(path("ktz.mdb"), korvane::sqlite::Connection::Mode::OpenExisting);
    connection.execute("UPDATE Component SET E_DESCRIPTION = E_DESCRIPTION || hex(randomblob(400))");
    const CliRun run = cli(withDb({QStringLiteral("export"), volume + QStringLiteral("/out.ktz")}));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("磁盘已满"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(volume + QStringLiteral("/out.ktz"))) << run.err.toStdString();
    EXPECT_TRUE(QDir(volume).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// An exchange file of the given number of columns whose rows are all null: each row is a few
// bytes, whatever the number of columns.
void writeEmptyRows(const QString& path, int columnCount, int rowCount)
{
    std::vector<korvane::exchange::Column> columns(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        columns[std::size_t(i)].name = QStringLiteral("C%1").arg(i + 1);
        columns[std::size_t(i)].type = QStringLiteral("string");
        columns[std::size_t(i)].maxLength = 50;
    }
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    korvane::exchange::RecordsetWriter writer(file, std::move(columns));
    const std::vector<korvane::exchange::Value> nulls(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < rowCount; ++i)
        writer.writeRow(nulls);
    writer.finish();
    ASSERT_TRUE(file.commit());
}

class CliMemoryTest : public CliTest
{
protected:
    void SetUp() override
    {
        if (!korvane::testing::addressSpaceLimitsWork())
            GTEST_SKIP() << "built with AddressSanitizer, under which a limit on address space cannot work";
    }
};

} // namespace

// Files that once took gigabytes before they were read or refused: under a limit of 512 MB each
// ends with an exit status, never with a signal.
TEST_F(CliMemoryTest, HugeOrEndlessInputEndsCleanlyInLittleMemory)
{
    // 100,000 columns and a few rows of nulls: once a cell for every column of every row.
    writeEmptyRows(path("wide.ktz"), 100000, 200);
    // Empty rows under 200 columns, more cells than a file of its size may hold.
    writeEmptyRows(path("cells.ktz"), 200, 800000);
    // Empty rows under 127 columns: a lawful file, once about 400 bytes of memory per byte of it.
    writeEmptyRows(path("empty.ktz"), 127, 400000);
    struct Case
    {
        const char* name;
        QString file;
        int status;
        QStringList reasons;
    };
    const Case cases[] = {
        {"endless device", QStringLiteral("/dev/zero"), 1, {QStringLiteral("/dev/zero 是设备，不是普通文件")}},
        {"many columns", path("wide.ktz"), 1, {path("wide.ktz"), QStringLiteral("文件声明的列超过 255 列")}},
        {"too many cells", path("cells.ktz"), 1,
            {path("cells.ktz"), QStringLiteral("行数超过了这样大小的文件所能容纳的行数")}},
        {"many empty rows", path("empty.ktz"), 0, {}},
    };
    for (const Case& c : cases) {
        for (const bool import : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (import ? ", import" : ", show"));
            const QStringList arguments
                = import ? withDb({QStringLiteral("import"), c.file}) : QStringList {QStringLiteral("show"), c.file};
            const auto run = korvane::testing::runCli(arguments, korvane::testing::littleMemory);
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            if (run.crashed)
                continue;
            EXPECT_EQ(run.status, c.status) << run.err.toStdString();
            QStringList reasons = c.reasons;
            if (import && c.status != 0)
                reasons.prepend(QStringLiteral("数据文件格式错误！"));
            for (const QString& reason : reasons)
                EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
            if (c.status == 0) {
                EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            }
        }
    }
}

// Memory that runs out all the same is a failure with a reason, not an abort.
TEST_F(CliMemoryTest, MemoryRunningOutIsAFailureWithAReason)
{
    {
        QSaveFile file(path("big.ktz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        korvane::exchange::RecordsetWriter writer(file, korvane::exchange::componentColumns());
        const QString description = QStringLiteral("a description long enough to fill memory ").repeated(4);
        for (int i = 0; i < 200000; ++i)
            writer.writeRow({QStringLiteral("T%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt, description,
                std::nullopt});
        writer.finish();
        ASSERT_TRUE(file.commit());
    }
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for less than the file's rows on top of what this process already holds.
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
        const rlimit limit {room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        // Nothing may escape into the copy of the test program.
        int status = 99;
        try {
            std::FILE* out = std::fopen("/dev/null", "w");
            status = korvane::cli::run({QStringLiteral("show"), path("big.ktz")}, out, err);
        } catch (...) { }
        std::fflush(err);
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::rewind(err);
    QByteArray text(4096, '\0');
    text.truncate(qsizetype(std::fread(text.data(), 1, std::size_t(text.size()), err)));
    std::fclose(err);
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("内存不足"))) << text.toStdString();
}

// Both tables, pictures included, from one catalogue to another; a target that holds rows is
// left alone unless the copy may replace them.
TEST_F(CliTest, CopyMovesBothTablesAndGuardsATargetThatHoldsRows)
{
    seedSampleWithAPicture();
    ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SC-70")})).status, 0);

    const QString copy = path("copy.mdb");
    CliRun run = cli({QStringLiteral("copy"), path("ktz.mdb"), copy});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("个封装到目录文件 ") + copy)) << run.out.toStdString();
    const auto listed = [&](const QString& catalogue, const QStringList& command) {
        return cli(QStringList {QStringLiteral("--db"), catalogue} + command).out;
    };
    ASSERT_EQ(cli(withDb({QStringLiteral("export"), path("a.ktz")})).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("export"), path("b.ktz")}).status, 0);
    EXPECT_EQ(fileBytes(path("a.ktz")), fileBytes(path("b.ktz")));
    EXPECT_EQ(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")}),
        QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\t-\n"));

    // A second copy onto the full target is refused and changes nothing; --replace replaces.
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("clear")}).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("package"), QStringLiteral("SOD-123")}).status, 0);
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), copy});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();
    EXPECT_TRUE(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")})
                    .startsWith(QStringLiteral("SC-70\t-\t-\nSOD-123")));
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), copy, QStringLiteral("--replace")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")}),
        QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\t-\n"));

    struct Refused
    {
        QStringList arguments;
        int status;
        const char* reason;
    };
    const Refused refused[] = {
        {{QStringLiteral("copy"), path("ktz.mdb"), path("ktz.mdb")}, 1, "不能把目录复制到它自己"},
        {{QStringLiteral("copy"), path("none.mdb"), path("other.mdb")}, 1, "不存在"},
        {{QStringLiteral("copy"), path("ktz.mdb")}, 2, "copy 需要来源和目标"},
    };
    for (const Refused& r : refused) {
        run = cli(r.arguments);
        EXPECT_EQ(run.status, r.status) << r.reason;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(r.reason))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("none.mdb")));
    EXPECT_FALSE(QFile::exists(path("other.mdb")));
}

// A catalogue moved to a server and back: both tables, pictures included, come back the same.
TEST_F(CliTest, CopyToAPostgreSQLServerAndBack)
{
    korvane::testing::FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, korvane::testing::Engine::PostgreSQL);
    seedSampleWithAPicture();

    CliRun run = cli({QStringLiteral("copy"), path("ktz.mdb"), server.location()});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(server.databaseName())) << run.out.toStdString();
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), server.location()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();

    run = cli({QStringLiteral("copy"), server.location(), path("back.mdb")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    for (const QStringList& command : {QStringList {QStringLiteral("package"), QStringLiteral("--list")},
             QStringList {QStringLiteral("search"), QStringLiteral("--type"), QString()}}) {
        EXPECT_EQ(cli(withDb(command)).out, cli(QStringList {QStringLiteral("--db"), path("back.mdb")} + command).out)
            << command.join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_EQ(cli(withDb({QStringLiteral("export"), path("a.ktz")})).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), server.location(), QStringLiteral("export"), path("b.ktz")}).status, 0);
    EXPECT_EQ(fileBytes(path("a.ktz")), fileBytes(path("b.ktz")));
    auto stored = [](const QString& location) {
        auto objects = korvane::catalogue::CatalogueObjects::open(location, korvane::catalogue::Purpose::Read);
        EXPECT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
        return objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes();
    };
    EXPECT_EQ(stored(server.location()), stored(path("ktz.mdb")));
    EXPECT_EQ(stored(path("back.mdb")), stored(path("ktz.mdb")));
}

KORVANE_ON_EACH_ENGINE(CliOnEachEngine);
