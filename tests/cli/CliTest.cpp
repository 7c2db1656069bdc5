#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "catalogue/db/sqlite/Sqlite.h"
#include "exchange/TestSupport.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "packages/HostileInputs.h"
#include "packages/pictures/Pictures.h"
#include "support/CliProcess.h"
#include "support/DamagedCatalogue.h"
#include "support/EngineFixture.h"
#include "support/ExchangeFiles.h"
#include "support/InProcessCli.h"
#include "support/OtherProgram.h"
#include "support/RunningCli.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using korvane::testing::CliRun;

// Gives back status, output and error text only. A case that needs a limit, another standard
// output or the difference between a crash and a failure goes through korvane::testing::runCli
// instead.
CliRun cli(const QStringList& arguments)
{
    return korvane::testing::runCliHere(arguments);
}

// The tests that call this state KORVANE_NEED_FIXTURES("ado-xml") first.
QString fixture(const char* name)
{
    return korvane::test::fixturePath("ado-xml", QString::fromLatin1(name));
}

// GoogleTest makes a new fixture object for each test, so each gets an empty folder of its own and
// no test sees another's files. The folder goes with m_dir at the end.
class CliTest : public ::testing::Test
{
protected:
    // Only puts the name together with the folder; nothing is created. The name is taken as
    // Latin-1, so it should stay plain ASCII.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The rows of the Component table fixture, as our own writer writes them.
    QString ownComponentFile() const
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function without a value and so
        // fits only void ones. The QFile closes when the function returns, which flushes the rows
        // before a command opens the file.
        QFile file(path("component.ktz"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(korvane::exchange::test::ownComponentFile());
        return file.fileName();
    }
    // A file whose columns are not the Component table's.
    QString otherTableFile() const
    {
        // Well formed, but with columns A and B, so that importing it tests the comparison of
        // columns rather than the parsing. As above, leaving the function closes and flushes the
        // file.
        QFile file(path("other.ktz"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(korvane::exchange::test::twoColumnDocument("<rs:data>\r\n\t<z:row A='1' B='2'/>\r\n</rs:data>\r\n"));
        return file.fileName();
    }
    // Puts the option ahead of the command: withDb({"clear"}) gives --db, the catalogue, clear.
    // The catalogue is looked up at each call, so m_catalogue must be set before the arguments are
    // built.
    QStringList withDb(const QStringList& arguments) const
    {
        return QStringList {QStringLiteral("--db"), catalogue()} + arguments;
    }
    // The catalogue the commands work on: ktz.mdb here, or a database on the test server.
    QString catalogue() const { return m_catalogue.isEmpty() ? path("ktz.mdb") : m_catalogue; }
    // Needs a catalogue without components, since its first import must report four new rows, and
    // leaves it without components again.
    void expectCommandsWorkOn(const QString& componentFile);
    // The sample components, and a red picture as the footprint of SOT-23.
    void seedSampleWithAPicture()
    {
        // One colour throughout, so any pixel read back later tells which picture it came from.
        QImage red(20, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(path("red.png")));
        // An ASSERT that fails here ends only this helper; the test that called it runs on and
        // fails at its own checks.
        ASSERT_EQ(
            cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status,
            0);
        // Adds the package row and its picture in one command. OUTLINE stays empty, which is why
        // later listings show "SOT-23", "IMAGE" and "-".
        ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"),
                          path("red.png")}))
                      .status,
            0);
    }

    // Removed with all it holds when the fixture is destroyed, after the test body's own locals
    // are gone.
    QTemporaryDir m_dir;
    // Empty means ktz.mdb in m_dir, which need not exist yet: the first command that writes makes
    // it. CliOnEachEngine sets it in SetUp.
    QString m_catalogue;
};

// The cases that touch the engine, on a file and on a server.
class CliOnEachEngine : public CliTest, public ::testing::WithParamInterface<korvane::testing::Engine>
{
protected:
    // The catalogue has to be made before its location is asked for. From here on withDb() and
    // catalogue() lead to it, so one test body serves both engines.
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_server, GetParam());
        m_catalogue = m_server.location();
    }

    // A member and not a local of SetUp, so that it lives as long as the test whose commands use
    // it.
    korvane::testing::FreshCatalogue m_server;
};

// Shared by the file as ADO writes it and by our own, which must print alike. The status and the
// number of lines are ASSERTs because the checks after them index into the lines.
void expectComponentTableShown(const CliRun& run)
{
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6); // names, four rows, and the last newline
    EXPECT_EQ(lines[0], QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE"));
    // The line break inside the value must come out as the characters \r\n. Written raw it would
    // split the row, and the count of six lines above would fail as well.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\\r\\nPin 1"))) << lines[1].toStdString();
    // A null prints as \N, which keeps it apart from an empty text. This row has a type and a
    // marking, then four nulls.
    EXPECT_EQ(lines[3], QStringLiteral("BZX84C5V1\tZ2\t\\N\t\\N\t\\N\t\\N"));
    // A tab separates columns, so one inside a value has to be escaped or the row would seem to
    // have a column too many.
    EXPECT_TRUE(lines[4].contains(QStringLiteral("tab\\there"))) << lines[4].toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("ktz.mdb"))); // show needs no catalogue
}

} // namespace

TEST_F(CliTest, ShowPrintsNamesThenRowsWithEscapes)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    expectComponentTableShown(cli({QStringLiteral("show"), fixture("component-table-as-ado-writes-it.xml")}));

    // A second document, because the component table has no binary column to show.
    const CliRun binary = cli({QStringLiteral("show"), fixture("batch-changes-mixed-types-update-insert-delete.xml")});
    EXPECT_EQ(binary.status, 0);
    EXPECT_TRUE(binary.out.contains(QStringLiteral("0101dead"))); // binary values as hex
}

// The same expectations as for the ADO document, so a difference in what our writer stores, such
// as a lost line break or null, shows up as a different table.
TEST_F(CliTest, ShowPrintsOurOwnFileAlike)
{
    expectComponentTableShown(cli({QStringLiteral("show"), ownComponentFile()}));
}

// Values longer than the pieces show writes them in, with what needs an escape on either side of
// each cut and astride it, show as each value's text does: the names, then a line a row.
TEST_F(CliTest, ShowWritesLongValuesAsTheirTextsShow)
{
    constexpr qsizetype piece = qsizetype(1) << 16;
    QString description = QString(piece - 1, QLatin1Char('a')) + QChar(0x85); // a C1 character astride the cut
    description += QString(piece - 3, QLatin1Char('b')) + QString::fromUtf8("\xF0\x9D\x9B\xBC"); // four bytes astride
    description += QString(piece - 5, QLatin1Char('c')) + QStringLiteral("\t\\\x01\x7f\r\n");
    description += QString::fromUtf8("\xEF\xBB\xBF中").repeated(3 * piece);
    const std::vector<std::vector<korvane::exchange::Value>> rows = {
        {QString::fromUtf8("\xEF\xBB\xBF"
                           "BC847B"),
            QStringLiteral("1F"), QString(), std::nullopt, description, QStringLiteral("2007-10-17T00:00:00")},
        {QStringLiteral("BAV99"), std::nullopt, QStringLiteral("\\N"), QStringLiteral("a\tb"), QString(), std::nullopt},
    };
    korvane::testing::writeComponentFile(
        path("long.ktz"), int(rows.size()), [&](int i) { return rows[std::size_t(i)]; });
    QString shown = QStringLiteral("E_TYPE\tE_MARKING\tE_PACKAGE\tE_FUNCTION\tE_DESCRIPTION\tE_UPDATE\n");
    for (const auto& row : rows) {
        QStringList fields;
        for (const korvane::exchange::Value& value : row)
            fields << korvane::exchange::showText(value);
        shown += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    const CliRun run = cli({QStringLiteral("show"), path("long.ktz")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.size(), shown.size());
    EXPECT_TRUE(run.out == shown);
}

// Import, export, search and clear on the rows of the Component table fixture.
void CliTest::expectCommandsWorkOn(const QString& componentFile)
{
    // The catalogue holds no components yet, so all four rows of the file count as new.
    CliRun run = cli(withDb({QStringLiteral("import"), componentFile}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("导入新数据4条\n"));
    EXPECT_TRUE(run.err.isEmpty()); // progress only on a terminal

    // A round trip: the export is read back into the catalogue it came from. Each row is there
    // already, so 0 new rows shows that every value, nulls and line breaks included, survived well
    // enough to be recognised.
    run = cli(withDb({QStringLiteral("export"), path("out.ktz")}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    run = cli(withDb({QStringLiteral("import"), path("out.ktz")}));
    EXPECT_EQ(run.out, QStringLiteral("导入新数据0条\n"));

    // The text may stand anywhere in the marking. Two rows match, which with the line of names
    // makes three.
    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1")}));
    ASSERT_EQ(run.status, 0);
    // The output ends in a newline, so a plain split would give an empty last piece and one line
    // more than was printed.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("E_TYPE\t")));
    // The quote is part of the text searched for. If it reached the statement undoubled it would
    // end the string literal early, and the search would fail instead of finding the one row.
    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("O'N")}));
    lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("O'NEIL1\t1A\t"))) << lines[1].toStdString();

    run = cli(withDb({QStringLiteral("clear")}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("数据清除完成！\n"));
    // An empty text gives the pattern %%, which any type matches, so the single newline of the
    // header shows that no component with a type is left.
    run = cli(withDb({QStringLiteral("search"), QStringLiteral("--type"), QString()}));
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
}

TEST_P(CliOnEachEngine, ImportExportSearchAndClearWorkOnTheGivenCatalogue)
{
    expectCommandsWorkOn(ownComponentFile());
}

// On the file catalogue only: m_catalogue is empty here, so the first import also has to make
// ktz.mdb.
TEST_F(CliTest, ImportExportSearchAndClearWorkOnTheFileAsAdoWritesIt)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    expectCommandsWorkOn(fixture("component-table-as-ado-writes-it.xml"));
}

TEST_F(CliTest, FailuresGiveAStatusAndAReason)
{
    // Closed by hand because the commands below read it within this same scope; without that the
    // text could still be in the buffer. It serves as exchange file, as catalogue and as picture,
    // and is none of them.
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
    // Status 1 is for a command that was understood but failed, 2 for a command line that is wrong
    // in itself: an unknown option or command, a missing file name, or no command.
    const Case cases[] = {
        {withDb({QStringLiteral("import"), path("notes.ktz")}), 1, "数据文件格式错误！"},
        {withDb({QStringLiteral("import"), otherTableFile()}), 1, "数据文件格式错误！"},
        {{QStringLiteral("show"), path("missing.ktz")}, 1, "missing.ktz"},
        {withDb({QStringLiteral("search"), QStringLiteral("--colour"), QStringLiteral("red")}), 2, "未知选项 --colour"},
        {withDb({QStringLiteral("export")}), 2, "export 需要一个文件（FILE）"},
        {withDb({QStringLiteral("frobnicate")}), 2, "未知命令"},
        {{}, 2, "没有给出命令"},
        {{QStringLiteral("--db"), path("notes.ktz"), QStringLiteral("clear")}, 1, "不是 Korvane 目录文件"},
        {withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path("notes.ktz")}), 1,
            "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString();
        // Only a part is compared, since the message may also name a file whose folder differs
        // from run to run.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    }
    // Help that was asked for is a success and goes to the standard output, unlike the complaint
    // about a missing command above.
    const CliRun help = cli({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"import FILE", "export FILE", "search --type", "search --code", "clear", "show FILE",
             "package NAME", "package --list", "--db CATALOGUE", "copy FROM TO", "KORVANE_DB"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
}

// The second run on SOT-23 has to find the row the first one made and leave its IMAGE alone; SC-70
// shows that a name alone is enough for a row.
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
    // Sorted by name, not by the order of adding: SC-70 was added last. A dash stands for a
    // picture that is not stored.
    EXPECT_EQ(list.out, QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\tOUTLINE\n"));

    // Reads the stored bytes through the catalogue's own objects, since the listing tells only
    // that a picture is there, not which one.
    auto objects = korvane::catalogue::CatalogueObjects::open(catalogue());
    ASSERT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
    const QByteArray image = objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes();
    EXPECT_TRUE(image.startsWith("BM")); // stored as a bitmap whatever it was read from
    // The file was a solid colour, so one inner pixel is enough to tell the red IMAGE from the
    // blue OUTLINE and to catch the two being swapped.
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(image).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(objects.ADOTable2->fieldByName(QStringLiteral("OUTLINE")).asBytes())
                  .pixelColor(3, 3),
        QColor(Qt::blue));
    // Three commands but two rows: the outline went into the existing SOT-23 row.
    EXPECT_EQ(objects.ADOTable2->recordCount(), 2);
}

// A package name is as long as the column counts it: characters, not UTF-16 units.
TEST_P(CliOnEachEngine, PackageNamesCountCharactersAsTheTableDoes)
{
    // Ten characters beyond U+FFFF take two UTF-16 units each, so this QString has size 20 while
    // the column counts 10. A check on size() would refuse a name that fits.
    QString ten;
    for (char32_t c = U'\U0001F600'; c < U'\U0001F600' + 10; ++c)
        ten += QString::fromUcs4(&c, 1);
    const CliRun stored = cli(withDb({QStringLiteral("package"), ten}));
    EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
    // One more letter makes 11 characters, or 21 units. The message must say 11, which also shows
    // what was counted.
    const CliRun refused = cli(withDb({QStringLiteral("package"), ten + QStringLiteral("X")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("PACKAGE 的值有 11 个字符，而该列最多只能存 10 个字符")))
        << refused.err.toStdString();
    // The one row listed is the first name, so the refused one stored nothing, not even a
    // shortened form.
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, ten + QStringLiteral("\t-\t-\n"));
}

// A package row the file can no longer give is not listed as a package without a name: the
// list fails with the damaged-catalogue message naming the file, and prints nothing.
TEST_F(CliTest, PackageListOfADamagedCatalogueFailsNamingTheFile)
{
    // Made once and kept whole; each round damages a fresh copy, so the second kind of garbage is
    // not laid over the first.
    korvane::testing::makeStarterCatalogue(path("sound.mdb"));
    const CliRun sound
        = cli({QStringLiteral("--db"), path("sound.mdb"), QStringLiteral("package"), QStringLiteral("--list")});
    // The listing has to work on the whole file first. Otherwise a failure below could come from
    // the starter catalogue rather than from the damage.
    ASSERT_EQ(sound.status, 0) << sound.err.toStdString();
    // The name is the first column, so a row without one would begin with the tab that follows it,
    // right after the newline of the row before.
    ASSERT_FALSE(sound.out.contains(QStringLiteral("\n\t"))) << "a package without a name";
    for (const korvane::testing::Garbage garbage :
        {korvane::testing::Garbage::Ones, korvane::testing::Garbage::Pattern}) {
        SCOPED_TRACE(korvane::testing::garbageName(garbage));
        // QFile::copy does not overwrite, so the second round would fail here if the damaged copy
        // of the first were still in place. In the first round there is nothing to remove.
        QFile::remove(path("ktz.mdb"));
        ASSERT_TRUE(QFile::copy(path("sound.mdb"), path("ktz.mdb")));
        korvane::testing::damageLeafPage(path("ktz.mdb"), QStringLiteral("Package"), garbage);
        const CliRun list = cli(withDb({QStringLiteral("package"), QStringLiteral("--list")}));
        EXPECT_EQ(list.status, 1);
        // Rows read before the damaged page was reached must not be printed either, or a script
        // would take a partial list for the whole.
        EXPECT_EQ(list.out, QString());
        EXPECT_TRUE(list.err.startsWith(QStringLiteral("korvane-cli: 目录文件 %1 已损坏（").arg(path("ktz.mdb"))))
            << list.err.toStdString();
    }
}

// A picture the decoder can read only in part is refused with the one message, and nothing the
// decoder said on the way reaches the terminal.
TEST_F(CliTest, PackageRefusesAPictureCutShortInOneLine)
{
    // The pixels vary so that there is real picture data to cut off. The first two channels stay
    // below 256 by themselves (119 * 2 = 238, 89 * 2 = 178); the product does not and is masked:
    // 119 * 89 = 10591 gives 95.
    QImage picture(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
    ASSERT_TRUE(picture.save(path("whole.jpg"), "JPEG", 90));
    ASSERT_TRUE(picture.save(path("whole.png"), "PNG"));
    // Keeps the first part of a file's bytes: kept = 0.5 leaves its front half with the header
    // whole. The name is returned as the part closes, so the file is flushed before a command
    // reads it.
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
        // runCli, because a decoder given broken data might crash, and that must not be mistaken
        // for a refusal with status 1.
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), file}));
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        // The whole text is compared, not a part of it, so any further line printed on the way
        // makes the test fail.
        EXPECT_EQ(run.err, QStringLiteral("korvane-cli: Bitmap image is not valid\n"));
    }
    // No row at all: the package must not be added before its picture is known to be good.
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, QString());
    // The uncut files are accepted, so the refusals above come from the cut and not from the
    // format or the content.
    for (const char* whole : {"whole.jpg", "whole.png"}) {
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path(whole)}));
        EXPECT_EQ(run.status, 0) << whole << ": " << run.err.toStdString();
        EXPECT_EQ(run.err, QString()) << whole;
    }
}

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so two missing files
// would compare equal. Check that the command which wrote a file succeeded before comparing it.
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
        made.execute(korvane::db::createTableSql(korvane::db::componentTable()));
        made.execute(korvane::db::createTableSql(korvane::db::packageTable()));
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
    korvane::db::Statement indexes
        = after.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index'"));
    indexes.step();
    EXPECT_EQ(indexes.int64(0), 2);
}

// Tables another program made with our names and other declared types. One whose text or picture
// column has a numeric affinity would store "007" as 7 and "1E2" as 100: every command and the
// check refuse it, naming the column and its type, and leave it as it was. Types that keep text as
// given open, and the values stay text.
TEST_F(CliTest, ColumnsThatWouldStoreTextAsNumbersAreRefusedByEveryCommand)
{
    ownComponentFile();
    korvane::testing::writeComponentFile(path("numbers.ktz"), 1, [](int) {
        return std::vector<korvane::exchange::Value> {QStringLiteral("007"), QStringLiteral("1E2"),
            QStringLiteral("0x10"), QStringLiteral("1.50"), QStringLiteral("12"), std::nullopt};
    });
    struct Case
    {
        const char* name;
        const char* component; // the columns' declared types, in the table's order
        const char* package;
        const char* refused; // what the message names; null when the table is accepted
    };
    const Case cases[] = {
        {"integer type", "INTEGER, NUMERIC, TEXT, TEXT, TEXT, DATETIME", "NVARCHAR(10), BLOB, BLOB",
            "E_TYPE 是 INTEGER"},
        {"numeric marking", "TEXT, NUMERIC, TEXT, TEXT, TEXT, DATETIME", "TEXT, BLOB, BLOB", "E_MARKING 是 NUMERIC"},
        {"real description", "TEXT, TEXT, TEXT, TEXT, DOUBLE PRECISION, DATETIME", "TEXT, BLOB, BLOB",
            "E_DESCRIPTION 是 DOUBLE PRECISION"},
        {"integer package", "TEXT, TEXT, TEXT, TEXT, TEXT, DATETIME", "BIGINT, BLOB, BLOB", "PACKAGE 是 BIGINT"},
        {"numeric picture", "TEXT, TEXT, TEXT, TEXT, TEXT, DATETIME", "TEXT, LONGBINARY, BLOB", "IMAGE 是 LONGBINARY"},
        {"as the program makes them", "NVARCHAR(20), NVARCHAR(10), NVARCHAR(10), NVARCHAR(50), NTEXT, DATETIME",
            "NVARCHAR(10), BLOB, BLOB", nullptr},
        {"other text types", "VARCHAR(20), CHARACTER(10), , CLOB, TEXT, TIMESTAMP", "NATIVE CHARACTER(10), , BLOB",
            nullptr},
        {"dates as text or numbers", "TEXT, TEXT, TEXT, TEXT, TEXT, TEXT", "TEXT, BLOB, TEXT", nullptr},
        {"dates as integers", "TEXT, TEXT, TEXT, TEXT, TEXT, INTEGER", "TEXT, BLOB, BLOB", nullptr},
    };
    const QStringList componentNames {"E_TYPE", "E_MARKING", "E_PACKAGE", "E_FUNCTION", "E_DESCRIPTION", "E_UPDATE"};
    const QStringList packageNames {"PACKAGE", "IMAGE", "OUTLINE"};
    const auto columns = [](const QStringList& names, const char* types) {
        const QStringList declared = QString::fromLatin1(types).split(QLatin1Char(','));
        QStringList made;
        for (qsizetype i = 0; i < names.size(); ++i)
            made << names[i] + QLatin1Char(' ') + declared[i].trimmed();
        return made.join(QStringLiteral(", "));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("ktz.mdb"));
        QFile::remove(path("copy.mdb"));
        {
            korvane::sqlite::Connection made(path("ktz.mdb"), korvane::sqlite::Connection::Mode::Create);
            made.execute(QStringLiteral("CREATE TABLE Component (%1); CREATE TABLE Package (%2);")
                             .arg(columns(componentNames, c.component), columns(packageNames, c.package)));
        }
        const QByteArray before = fileBytes(path("ktz.mdb"));
        const QList<QStringList> commands = {
            {QStringLiteral("check")},
            {QStringLiteral("import"), path("numbers.ktz")},
            {QStringLiteral("import"), path("component.ktz")},
            {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1")},
            {QStringLiteral("export"), path("out.ktz")},
            {QStringLiteral("package"), QStringLiteral("SOT-23")},
            {QStringLiteral("package"), QStringLiteral("--list")},
            {QStringLiteral("clear")},
            {QStringLiteral("copy"), path("ktz.mdb"), path("copy.mdb")},
        };
        if (c.refused) {
            for (const QStringList& command : commands) {
                const CliRun run = cli(withDb(command));
                const std::string what = command.join(QLatin1Char(' ')).toStdString();
                EXPECT_EQ(run.status, 1) << what;
                EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.refused)) && run.err.contains(path("ktz.mdb")))
                    << what << ": " << run.err.toStdString();
                EXPECT_EQ(fileBytes(path("ktz.mdb")), before) << what;
            }
            EXPECT_FALSE(QFile::exists(path("copy.mdb")));
            continue;
        }
        const CliRun checked = cli(withDb({QStringLiteral("check")}));
        EXPECT_EQ(checked.status, 0) << checked.out.toStdString() << checked.err.toStdString();
        const CliRun imported = cli(withDb({QStringLiteral("import"), path("numbers.ktz")}));
        ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
        korvane::sqlite::Connection stored(path("ktz.mdb"), korvane::sqlite::Connection::Mode::ReadOnly);
        korvane::db::Statement row = stored.prepare(QStringLiteral(
            "SELECT quote(E_TYPE) || quote(E_MARKING) || quote(E_PACKAGE) || quote(E_FUNCTION) || quote(E_DESCRIPTION) "
            "FROM Component"));
        ASSERT_TRUE(row.step());
        EXPECT_EQ(row.text(0), QStringLiteral("'007''1E2''0x10''1.50''12'"));
    }
}

// The real program with 512 MB of address space: a file that made it read or allocate without bound
// would end it with a signal instead of a reason.
TEST_F(CliTest, PackageRefusesHostileFilesWithinAMemoryLimit)
{
    if (!korvane::testing::addressSpaceLimitsWork())
        GTEST_SKIP() << "an address-space limit cannot hold a program built with AddressSanitizer";
    // The list is made inside the scratch folder, so whatever it creates there goes with the test.
    for (const korvane::testing::RefusedFile& file : korvane::testing::refusedFiles(m_dir.path())) {
        // The command line reads a FIFO as a stream (StreamsTest), where the window refuses it.
        if (std::string(file.what) == "FIFO")
            continue;
        SCOPED_TRACE(file.what);
        const auto run = korvane::testing::runCli(
            withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), file.path}),
            korvane::testing::littleMemory);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        const QString prefix = QStringLiteral("korvane-cli: ");
        // One line means that the first newline is also the last character: for "korvane-cli: x"
        // and a newline the size is 15 and the newline stands at 14. Otherwise the whole text is
        // passed on below, so that nothing printed besides the reason is cut away before the
        // comparison.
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
    // There was no file before it to keep.
    EXPECT_TRUE(run.err.contains(QStringLiteral("没有写出文件"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("原有的文件"))) << run.err.toStdString();
    EXPECT_TRUE(QDir(volume).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An export onto a file of a volume mounted read-only says so, in the program's words, with the
// whole name even when it was given relative; the file stays as it was.
TEST_F(CliTest, ExportOntoAReadOnlyMountSaysWhy)
{
    const QString volume = path("readonly");
    ASSERT_TRUE(QDir().mkdir(volume));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                       QStringLiteral("size=64k"), QStringLiteral("tmpfs"), volume})
        != 0)
        GTEST_SKIP() << "a file system cannot be mounted here (it needs root rights)";
    struct Unmount
    {
        QString volume;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {volume}); }
    } unmount {volume};
    {
        QFile old(volume + QStringLiteral("/old.ktz"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), volume}), 0);
    ASSERT_EQ(
        cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status, 0);

    korvane::testing::CliLimits elsewhere;
    elsewhere.workingDirectory = volume;
    const auto run = korvane::testing::runCli(withDb({QStringLiteral("export"), QStringLiteral("old.ktz")}), elsewhere);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(volume + QStringLiteral("/old.ktz：它所在的文件系统只能读，不能写")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("原有的文件保持不变"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Existing file"))) << run.err.toStdString();
    EXPECT_EQ(fileBytes(volume + QStringLiteral("/old.ktz")), QByteArray("old"));
}

namespace {

// An exchange file of the given number of columns whose rows are all null: each row is a few
// bytes, whatever the number of columns.
void writeEmptyRows(const QString& path, int columnCount, int rowCount)
{
    // The columns are text of up to 50 characters named C1, C2 and so on. An ASSERT that fails in
    // here returns to the caller, which then meets a missing file.
    std::vector<korvane::exchange::Column> columns(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        columns[std::size_t(i)].name = QStringLiteral("C%1").arg(i + 1);
        columns[std::size_t(i)].type = QStringLiteral("string");
        columns[std::size_t(i)].maxLength = 50;
    }
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The columns are moved into the writer and must not be used afterwards; the row below is
    // therefore sized from columnCount.
    korvane::exchange::RecordsetWriter writer(file, std::move(columns));
    // A default-made Value is null, so one row of them serves for all rows.
    const std::vector<korvane::exchange::Value> nulls(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < rowCount; ++i)
        writer.writeRow(nulls);
    // finish() ends the document and must come before commit(), which is when QSaveFile puts the
    // file under its name. Without the commit nothing would appear at the path.
    writer.finish();
    ASSERT_TRUE(file.commit());
}

class CliMemoryTest : public CliTest
{
protected:
    // A skip in SetUp keeps the test body from running, so the large files are not even written
    // where the limit cannot be used.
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
        bool formatFault = true; // an import says "数据文件格式错误！" for it
    };
    // Each file passes the check before it. 100,000 columns exceed 255. 200 columns do not, but
    // 200 * 800,000 = 160,000,000 cells are too many. 127 * 400,000 = 50,800,000 cells are
    // accepted and have to fit in the memory allowed. The device has no end, so it must be refused
    // for what it is, not after reading it.
    const Case cases[] = {
        {"endless device", QStringLiteral("/dev/zero"), 1, {QStringLiteral("/dev/zero 是设备，不是普通文件")}, false},
        {"many columns", path("wide.ktz"), 1, {path("wide.ktz"), QStringLiteral("文件声明的列超过 255 列")}},
        {"too many cells", path("cells.ktz"), 1,
            {path("cells.ktz"), QStringLiteral("行数超过了这样大小的文件所能容纳的行数")}},
        {"many empty rows", path("empty.ktz"), 0, {}},
    };
    for (const Case& c : cases) {
        // Both ways into the reader are tried, as show prints the rows while import stores them;
        // four inputs make eight runs.
        for (const bool import : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (import ? ", import" : ", show"));
            const QStringList arguments
                = import ? withDb({QStringLiteral("import"), c.file}) : QStringList {QStringLiteral("show"), c.file};
            const auto run = korvane::testing::runCli(arguments, korvane::testing::littleMemory);
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            // An EXPECT and a continue instead of an ASSERT: the status of a crashed run means
            // nothing, but the remaining inputs are still worth trying.
            if (run.crashed)
                continue;
            EXPECT_EQ(run.status, c.status) << run.err.toStdString();
            // A copy, because the import adds a line of its own while the show of the same input
            // must be judged without it.
            QStringList reasons = c.reasons;
            if (import && c.status != 0 && c.formatFault)
                reasons.prepend(QStringLiteral("数据文件格式错误！"));
            // A device is refused before its content matters, so calling it a wrongly formatted
            // file would mislead.
            if (!c.formatFault) {
                EXPECT_FALSE(run.err.contains(QStringLiteral("数据文件格式错误！"))) << run.err.toStdString();
            }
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
        // 41 characters four times are 164 a row, and over 200,000 rows 32,800,000 characters. In
        // QStrings, at two bytes each, that is 65,600,000 bytes, more than the 50,331,648 the
        // child is given below.
        const QString description = QStringLiteral("a description long enough to fill memory ").repeated(4);
        for (int i = 0; i < 200000; ++i)
            writer.writeRow({QStringLiteral("T%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt, description,
                std::nullopt});
        writer.finish();
        ASSERT_TRUE(file.commit());
    }
    // The child inherits this open file over the fork and writes its messages there; the parent
    // reads them when the child is gone.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // A fork copies whatever waits in the stdio buffers, and both processes could then write it.
    // Empty buffers leave nothing to appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for less than the file's rows on top of what this process already holds.
        long pages = 0;
        // The first number in statm is the size of the address space in pages. If it cannot be
        // read pages stays 0, and the limit is then 48 MB in all.
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // What the process holds now plus 48 MB: with 50,000 pages of 4096 bytes, 204,800,000 +
        // 50,331,648 = 255,131,648 bytes. A fixed number would not do, as the size of the test
        // program itself varies. The limit is set after the fork, so it binds the child alone.
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
        const rlimit limit {room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        // Nothing may escape into the copy of the test program.
        int status = 99;
        // The status stays 99 if an exception gets out of run(). The parent expects 1, so that is
        // told apart from a failure the command reported itself.
        try {
            std::FILE* out = std::fopen("/dev/null", "w");
            status = korvane::cli::run({QStringLiteral("show"), path("big.ktz")}, out, err);
        } catch (...) { }
        // _exit() does not flush stdio, so the message would be lost without this. It also runs no
        // destructors, and that is needed here: the child's copy of m_dir would otherwise delete
        // the folder the parent still uses.
        std::fflush(err);
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A signal must be ruled out first, since WEXITSTATUS has a meaning only for a process that
    // exited by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Parent and child share one file position, which the child's writing has moved to the end;
    // reading from there would give nothing.
    std::rewind(err);
    // At most 4096 bytes are read, then the array is cut to the number that came, so that no zero
    // bytes are left in the text.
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
    // Gives the output only, without the status. A failed command shows as a text that differs
    // from the expected list.
    const auto listed = [&](const QString& catalogue, const QStringList& command) {
        return cli(QStringList {QStringLiteral("--db"), catalogue} + command).out;
    };
    ASSERT_EQ(cli(withDb({QStringLiteral("export"), path("a.ktz")})).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("export"), path("b.ktz")}).status, 0);
    // The export holds every component, so equal bytes stand for equal tables without comparing
    // row by row.
    EXPECT_EQ(fileBytes(path("a.ktz")), fileBytes(path("b.ktz")));
    EXPECT_EQ(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")}),
        QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\t-\n"));

    // A second copy onto the full target is refused and changes nothing; --replace replaces.
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("clear")}).status, 0);
    // clear leaves the packages, so the target now has no components but three packages. The copy
    // must still be refused: rows in either table count.
    ASSERT_EQ(cli({QStringLiteral("--db"), copy, QStringLiteral("package"), QStringLiteral("SOD-123")}).status, 0);
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), copy});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();
    // SOD-123 exists only in the target, so its presence shows that the refused copy did not
    // replace anything.
    EXPECT_TRUE(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")})
                    .startsWith(QStringLiteral("SC-70\t-\t-\nSOD-123")));
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), copy, QStringLiteral("--replace")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // SOD-123 is gone, so --replace empties the target first rather than adding to it.
    EXPECT_EQ(listed(copy, {QStringLiteral("package"), QStringLiteral("--list")}),
        QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\t-\n"));

    struct Refused
    {
        QStringList arguments;
        int status;
        const char* reason;
    };
    // The last case lacks its target and is a wrong command line, hence status 2; the others are
    // understood and fail.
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
    // Neither the missing source nor the target meant for it may be created on the way to the
    // refusal.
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
    // The server's catalogue now holds rows, so it is guarded in the same way as a file.
    run = cli({QStringLiteral("copy"), path("ktz.mdb"), server.location()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();

    run = cli({QStringLiteral("copy"), server.location(), path("back.mdb")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The two commands list all packages and, through the empty search text, the components with a
    // type. Both are compared with the output for the original, which has not changed since the
    // copy.
    for (const QStringList& command : {QStringList {QStringLiteral("package"), QStringLiteral("--list")},
             QStringList {QStringLiteral("search"), QStringLiteral("--type"), QString()}}) {
        EXPECT_EQ(cli(withDb(command)).out, cli(QStringList {QStringLiteral("--db"), path("back.mdb")} + command).out)
            << command.join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_EQ(cli(withDb({QStringLiteral("export"), path("a.ktz")})).status, 0);
    ASSERT_EQ(cli({QStringLiteral("--db"), server.location(), QStringLiteral("export"), path("b.ktz")}).status, 0);
    EXPECT_EQ(fileBytes(path("a.ktz")), fileBytes(path("b.ktz")));
    // Opened for reading only, so that looking at a catalogue does not change it. The bytes are
    // compared as stored, which is stricter than comparing decoded pictures.
    auto stored = [](const QString& location) {
        auto objects = korvane::catalogue::CatalogueObjects::open(location, korvane::catalogue::Purpose::Read);
        EXPECT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
        return objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes();
    };
    EXPECT_EQ(stored(server.location()), stored(path("ktz.mdb")));
    EXPECT_EQ(stored(path("back.mdb")), stored(path("ktz.mdb")));
}

namespace {

// What a terminal could take as a command: any control character but TAB and LF.
bool holdsRawControls(const QString& output)
{
    // Besides the codes below 0x20 this covers DEL (0x7F) and 0x80 to 0x9F, where 0x9B alone
    // begins a terminal sequence. ESC (0x1B) counts and so does a carriage return; TAB and LF do
    // not, as the output uses them between columns and rows.
    return std::any_of(output.begin(), output.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F);
    });
}

// Every name a file goes by: its own, another spelling, a symbolic link and a hard link.
QStringList namesOf(const QString& path)
{
    // Creates the two links beside the file under fixed names, so it can be called only once in a
    // folder: a second call would find them there and fail.
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QString link = folder + QStringLiteral("/symbolic.mdb");
    const QString hard = folder + QStringLiteral("/hard.mdb");
    EXPECT_TRUE(QFile::link(path, link));
    EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    return {path, folder + QStringLiteral("/./") + file.fileName(), link, hard};
}

// A BMP of about 700 KB, far larger than the rest of a catalogue.
QString bigPicture(const QString& path)
{
    // At three bytes a pixel, 600 * 400 * 3 = 720,000 bytes. That is well above the 262,144 a copy
    // may write in the test that uses it.
    QImage picture(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    EXPECT_TRUE(picture.save(path, "BMP"));
    return path;
}

// Hidden files and system entries such as broken links are included, so a leftover of any of these
// kinds shows when two listings are compared.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A copy of a catalogue file whose table of components cannot be read past its first page.
void damagedCopy(const QString& sound, const QString& damaged)
{
    ASSERT_TRUE(QFile::copy(sound, damaged));
    korvane::sqlite::Connection connection(damaged, korvane::sqlite::Connection::Mode::ReadOnly);
    korvane::db::Statement root
        = connection.prepare(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'Component'"));
    ASSERT_TRUE(root.step());
    korvane::db::Statement pageSize = connection.prepare(QStringLiteral("PRAGMA page_size"));
    ASSERT_TRUE(pageSize.step());
    const qint64 page = pageSize.int64(0);
    const qint64 rootPage = root.int64(0);
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((rootPage - 1) * page));
    ASSERT_EQ(file.write(QByteArray(int(page), '\xff')), page);
}

// Whether a catalogue was made at all: its file, or any table of a server's database.
bool catalogueMade(const QString& location)
{
    if (!korvane::db::isServer(location))
        return QFileInfo::exists(location);
    return !korvane::db::open(location, korvane::db::Connection::Mode::OpenExisting)->isEmpty();
}

} // namespace

// A value stored by another program may hold an escape sequence or a bell: the commands that print
// rows write every control character escaped, so that nothing of it reaches the terminal raw.
TEST_P(CliOnEachEngine, ControlCharactersInValuesAreWrittenEscaped)
{
    ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("PLAIN")})).status, 0);
    // One row with ESC, BEL, DEL, the single character U+009B, a tab, a newline and a backslash,
    // and with nulls between them. It goes into the catalogue and into a file, so all commands
    // must print it alike.
    const std::vector<korvane::exchange::Value> row {QStringLiteral("ESC\x1b[2J"), QStringLiteral("B\x07"),
        std::nullopt, QStringLiteral("del\x7f csi") + QChar(0x9B), QStringLiteral("tab\tnl\nback\\"), std::nullopt};
    {
        // Inserted through the database directly, as another program would do it, so no check the
        // commands make on their input can alter the values.
        auto connection = korvane::db::open(catalogue(), korvane::db::Connection::Mode::OpenExisting);
        korvane::db::Statement component = connection->prepare(QStringLiteral(
            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION) VALUES (?, ?, ?, ?, ?)"));
        // Parameters count from 1 and the row from 0. The loop stops at five because the sixth
        // value, E_UPDATE, is not in the statement and stays null.
        for (int i = 0; i < 5; ++i)
            component.bind(i + 1, row[std::size_t(i)] ? QVariant(*row[std::size_t(i)]) : QVariant());
        component.run();
        korvane::db::Statement package
            = connection->prepare(QStringLiteral("INSERT INTO Package (PACKAGE) VALUES (?)"));
        package.bindText(1, QStringLiteral("P\x1b[5m\x07"));
        package.run();
    }
    {
        QSaveFile file(path("controls.ktz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        korvane::exchange::RecordsetWriter writer(file, korvane::exchange::componentColumns());
        writer.writeRow(row);
        writer.finish();
        ASSERT_TRUE(file.commit());
    }
    // Three octal digits for each byte of the UTF-8 form: ESC is 033, BEL 007, DEL 177, and
    // U+009B, being two bytes, 302 and 233. The backslash is doubled, so a value that holds the
    // text \033 cannot be confused with an escape. The raw tabs left are those between columns.
    const QString shown
        = QStringLiteral("ESC\\033[2J\tB\\007\t\\N\tdel\\177 csi\\302\\233\ttab\\tnl\\nback\\\\\t\\N\n");
    struct Case
    {
        QStringList arguments;
        QString lines; // what follows the line of column names
    };
    const Case cases[] = {
        {withDb({QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("ESC")}), shown},
        {withDb({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("B")}), shown},
        {{QStringLiteral("show"), path("controls.ktz")}, shown},
        {withDb({QStringLiteral("package"), QStringLiteral("--list")}),
            QStringLiteral("P\\033[5m\\007\t-\t-\nPLAIN\t-\t-\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_FALSE(holdsRawControls(run.out));
        const bool listsPackages = c.arguments.contains(QStringLiteral("--list"));
        // The package list has no line of names and is compared whole. For the others everything
        // up to the first newline is dropped.
        EXPECT_EQ(listsPackages ? run.out : run.out.sliced(run.out.indexOf(QLatin1Char('\n')) + 1), c.lines);
    }
}

// Output that cannot be written (a full disk) fails the command with the reason, whether the
// write fails at once or only when the last of it is flushed; a command that changed the
// catalogue says that it did.
TEST_F(CliTest, OutputThatCannotBeWrittenFailsTheCommand)
{
    // Linux refuses every write to this device as if the disk were full, so no disk has to be
    // filled.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        GTEST_SKIP() << "no /dev/full here";
    // Imported here so that the last case below, which imports the same file again, finds nothing
    // new and has 0 rows to report.
    ASSERT_EQ(
        cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status, 0);
    ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23")})).status, 0);
    struct Case
    {
        QStringList arguments;
        const char* consequence;
    };
    // The searches and listings have outputs of different lengths: a search without a match prints
    // only the names, which may sit in the buffer until the last flush. The import has done its
    // work before it prints, so its message must give the result and not just say that the output
    // is incomplete.
    const Case cases[] = {
        {withDb({QStringLiteral("search"), QStringLiteral("--type"), QString()}), "命令的输出不完整"},
        {withDb({QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("no such code")}),
            "命令的输出不完整"},
        {{QStringLiteral("show"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")}, "命令的输出不完整"},
        {withDb({QStringLiteral("package"), QStringLiteral("--list")}), "命令的输出不完整"},
        {withDb({QStringLiteral("check")}), "命令的输出不完整"},
        {{QStringLiteral("--help")}, "命令的输出不完整"},
        {withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")}),
            "命令本身已经完成：导入新数据0条"},
    };
    korvane::testing::CliLimits full;
    full.standardOutput = "/dev/full";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto run = korvane::testing::runCli(c.arguments, full);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("无法写入标准输出（/dev/full）"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.consequence))) << run.err.toStdString();
    }
}

// A copy that is refused or fails halfway leaves no file it made behind, and a target it did not
// make as it was.
TEST_F(CliTest, ACopyThatFailsLeavesNoFileItMade)
{
    seedSampleWithAPicture();
    ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SC-70"), QStringLiteral("--image"),
                      bigPicture(path("big.bmp"))}))
                  .status,
        0);
    ASSERT_NO_FATAL_FAILURE(damagedCopy(path("ktz.mdb"), path("damaged.mdb")));
    ASSERT_EQ(cli({QStringLiteral("copy"), path("ktz.mdb"), path("full.mdb")}).status, 0);
    const QByteArray fullTarget = fileBytes(path("full.mdb"));

    struct Case
    {
        const char* what;
        QStringList arguments;
        rlim_t fileSize;
        QString reason;
    };
    const Case cases[] = {
        {"a damaged source", {QStringLiteral("copy"), path("damaged.mdb"), path("new.mdb")}, 0,
            path("damaged.mdb") + QStringLiteral(" 已损坏")},
        {"a write that fails halfway", {QStringLiteral("copy"), path("ktz.mdb"), path("new.mdb")}, rlim_t(256) << 10,
            path("new.mdb")},
        {"a target that holds rows", {QStringLiteral("copy"), path("damaged.mdb"), path("full.mdb")}, 0,
            QStringLiteral("--replace")},
        {"a damaged source onto a target that holds rows",
            {QStringLiteral("copy"), path("damaged.mdb"), path("full.mdb"), QStringLiteral("--replace")}, 0,
            path("damaged.mdb")},
    };
    const QStringList before = folderEntries(m_dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korvane::testing::CliLimits limits;
        limits.fileSize = c.fileSize;
        const auto run = korvane::testing::runCli(c.arguments, limits);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        EXPECT_EQ(folderEntries(m_dir.path()), before);
        EXPECT_EQ(fileBytes(path("full.mdb")), fullTarget);
    }
}

// A copy onto an empty database of a server that fails, for the source's damage or a value the
// server cannot hold, makes no tables there: they are made in the copy's own transaction.
TEST_F(CliTest, ACopyRefusedOntoAnEmptyPostgreSQLDatabaseMakesNoTables)
{
    seedSampleWithAPicture();
    ASSERT_NO_FATAL_FAILURE(damagedCopy(path("ktz.mdb"), path("damaged.mdb")));
    ASSERT_TRUE(QFile::copy(path("ktz.mdb"), path("nul.mdb")));
    korvane::testing::SqlShell(path("nul.mdb"))
        .run(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('nul' || char(0) || 'x', 'K1');"));
    struct Case
    {
        const char* source;
        const char* reason;
    };
    for (const Case c : {Case {"damaged.mdb", "已损坏"}, Case {"nul.mdb", "NUL"}}) {
        SCOPED_TRACE(c.source);
        korvane::testing::FreshCatalogue server;
        KORVANE_MAKE_CATALOGUE(server, korvane::testing::Engine::PostgreSQL);
        const auto run = korvane::testing::runCli({QStringLiteral("copy"), path(c.source), server.location()});
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        EXPECT_FALSE(catalogueMade(server.location()));
    }
}

// A copy to a new file killed midway, here while it waits for another program's lock on the
// source's packages with the components copied, leaves no catalogue in the target's place: the
// target is built under a name of its own, and a later copy makes it whole.
TEST_F(CliTest, ACopyFromPostgreSQLKilledMidwayLeavesNoCatalogueAtItsTarget)
{
    korvane::testing::FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, korvane::testing::Engine::PostgreSQL);
    ASSERT_EQ(cli({QStringLiteral("--db"), server.location(), QStringLiteral("import"),
                      QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})
                  .status,
        0);
    const QString target = path("new.mdb");
    {
        korvane::testing::SqlShell other(server.location());
        other.run(QStringLiteral("BEGIN; LOCK TABLE package IN ACCESS EXCLUSIVE MODE;"));
        korvane::testing::RunningCli copy({QStringLiteral("copy"), server.location(), target});
        ASSERT_TRUE(copy.saysOnStderr(QStringLiteral("正在等待其他程序…"))) << copy.err().toStdString();
        copy.kill();
        other.release();
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-journal")));
    const CliRun again = cli({QStringLiteral("copy"), server.location(), target});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(korvane::testing::countRows(target), korvane::testing::countRows(server.location()));
}

// Another program's trigger drops what each command that writes writes, without an error: the
// command fails naming the catalogue and the reason, says nothing on stdout of a change it did not
// make, and the catalogue holds what it held.
TEST_P(CliOnEachEngine, WritesAnotherProgramsTriggerDropsFailTheCommand)
{
    ASSERT_EQ(cli(withDb({QStringLiteral("import"), ownComponentFile()})).status, 0);
    ASSERT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23")})).status, 0);
    const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
    const QString source = path("source.mdb");
    ASSERT_EQ(cli({QStringLiteral("--db"), source, QStringLiteral("import"), sample}).status, 0);
    for (const char* event : {"INSERT", "DELETE"})
        korvane::testing::addDroppingTrigger(catalogue(), QStringLiteral("Component"), QString::fromLatin1(event));
    korvane::testing::addDroppingTrigger(catalogue(), QStringLiteral("Package"), QStringLiteral("INSERT"));
    const QString where = m_server.onServer() ? m_server.databaseName() : catalogue();
    struct Case
    {
        const char* what;
        QStringList arguments;
    };
    const Case cases[] = {
        {"import", withDb({QStringLiteral("import"), sample})},
        {"clear", withDb({QStringLiteral("clear")})},
        {"package", withDb({QStringLiteral("package"), QStringLiteral("SC-70")})},
        {"copy --replace", {QStringLiteral("copy"), source, catalogue(), QStringLiteral("--replace")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = korvane::testing::runCli(c.arguments);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(where)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("触发器"))) << run.err.toStdString();
        EXPECT_EQ(korvane::testing::countRows(catalogue()), 4);
        EXPECT_EQ(
            cli(withDb({QStringLiteral("package"), QStringLiteral("--list")})).out, QStringLiteral("SOT-23\t-\t-\n"));
    }
}

// A command that fails for a file it is to read (a folder, a device, a file that is not an
// exchange file, a picture that is not valid) makes no catalogue where there was none: no file,
// no tables in an empty database.
TEST_P(CliOnEachEngine, ACommandThatCannotUseItsFilesMakesNoCatalogue)
{
    QFile notes(path("notes.ktz"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an exchange file");
    notes.close();
    QFile picture(path("bad.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("BM but no picture");
    picture.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    const QStringList cases[] = {
        {QStringLiteral("import"), path("folder")},
        {QStringLiteral("import"), QStringLiteral("/dev/null")},
        {QStringLiteral("import"), path("notes.ktz")},
        {QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path("bad.bmp")},
        {QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--outline"), path("folder")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const auto run = korvane::testing::runCli(withDb(arguments));
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(catalogueMade(catalogue()));
        if (!m_server.onServer()) {
            EXPECT_TRUE(folderEntries(m_server.folder()).isEmpty())
                << folderEntries(m_server.folder()).join(QLatin1Char(' ')).toStdString();
        }
    }
}

// A command that writes and fails on its first write (an exchange file of another table, a first
// row the table refuses, a package name too long) makes no catalogue where there was none either:
// the file it was making goes, the tables it made in an empty database go. Each of them that
// succeeds makes the catalogue.
TEST_P(CliOnEachEngine, ACommandThatFailsOnItsFirstWriteMakesNoCatalogue)
{
    korvane::testing::writeComponentFile(path("long.ktz"), 3, [](int i) {
        return std::vector<korvane::exchange::Value> {
            QStringLiteral("T").repeated(i == 0 ? 21 : 2), QStringLiteral("M%1").arg(i), {}, {}, {}, std::nullopt};
    });
    const QStringList failing[] = {
        {QStringLiteral("import"), otherTableFile()},
        {QStringLiteral("import"), path("long.ktz")},
        {QStringLiteral("package"), QStringLiteral("PACKAGE-NAME-TOO-LONG")},
    };
    for (const QStringList& arguments : failing) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const auto run = korvane::testing::runCli(withDb(arguments));
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(catalogueMade(catalogue()));
        if (!m_server.onServer()) {
            EXPECT_TRUE(folderEntries(m_server.folder()).isEmpty())
                << folderEntries(m_server.folder()).join(QLatin1Char(' ')).toStdString();
        }
    }
    const QStringList succeeding[] = {
        {QStringLiteral("clear")},
        {QStringLiteral("package"), QStringLiteral("SOT-23")},
        {QStringLiteral("import"), ownComponentFile()},
    };
    for (const QStringList& arguments : succeeding) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        if (m_server.onServer()) {
            ASSERT_TRUE(korvane::testing::runOnServer(
                catalogue(), QStringLiteral("DROP TABLE IF EXISTS Component, Package, korvane_changes; "
                                            "DROP FUNCTION IF EXISTS korvane_note_change()"))
                            .empty());
        } else {
            QFile::remove(catalogue());
        }
        const auto run = korvane::testing::runCli(withDb(arguments));
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(catalogueMade(catalogue()));
        const CliRun check = cli(withDb({QStringLiteral("check")}));
        EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    }
    EXPECT_EQ(korvane::testing::countRows(catalogue()), 4);
}

// A command that fails while another program has the tables it made in an empty database open
// leaves them: they may be that program's catalogue by now.
TEST_F(CliTest, TablesAFailedCommandMadeOnPostgreSQLStayWhileAnotherProgramIsConnected)
{
    korvane::testing::FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, korvane::testing::Engine::PostgreSQL);
    korvane::testing::SqlShell other(server.location());
    other.run(QStringLiteral("SELECT 1;"));
    const auto run = korvane::testing::runCli(
        {QStringLiteral("--db"), server.location(), QStringLiteral("import"), otherTableFile()});
    ASSERT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(catalogueMade(server.location()));
}

// A catalogue's other names are the same catalogue: copying onto it is refused and changes nothing.
TEST_F(CliTest, CopyOntoTheSameCatalogueByAnyNameIsRefused)
{
    seedSampleWithAPicture();
    const QByteArray content = fileBytes(path("ktz.mdb"));
    // The links are made once, before the first copy, because the range of a loop is evaluated
    // once. Four names, with and without --replace, give eight refusals.
    for (const QString& name : namesOf(path("ktz.mdb"))) {
        // With --replace the danger is greatest: emptying the target would empty the source before
        // a row was read from it.
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (replace ? " --replace" : ""));
            QStringList arguments {QStringLiteral("copy"), path("ktz.mdb"), name};
            if (replace)
                arguments << QStringLiteral("--replace");
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral("不能把目录复制到它自己"))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(path("ktz.mdb"))) << run.err.toStdString();
            EXPECT_EQ(fileBytes(path("ktz.mdb")), content);
        }
    }
}

// Rows that cannot be deleted: clear says how many, as the window does, and why.
TEST_P(CliOnEachEngine, ClearThatCannotDeleteEverythingSaysWhy)
{
    ASSERT_EQ(cli(withDb({QStringLiteral("import"), ownComponentFile()})).status, 0);
    {
        auto connection = korvane::db::open(catalogue(), korvane::db::Connection::Mode::OpenExisting);
        // Each engine has its own form: PostgreSQL needs a function for the trigger to call,
        // SQLite takes the body in the trigger. RETURN old matters, as returning null from a
        // BEFORE DELETE trigger would silently skip the other rows.
        connection->execute(
            m_server.onServer()
                ? "CREATE FUNCTION keep_bav99() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF old.E_TYPE = 'BAV99' "
                  "THEN RAISE EXCEPTION 'BAV99 stays'; END IF; RETURN old; END $$; CREATE TRIGGER KeepBav99 BEFORE "
                  "DELETE ON Component FOR EACH ROW EXECUTE FUNCTION keep_bav99()"
                : "CREATE TRIGGER KeepBav99 BEFORE DELETE ON Component WHEN old.E_TYPE = 'BAV99' BEGIN SELECT "
                  "RAISE(ABORT, 'BAV99 stays'); END");
    }
    const CliRun run = cli(withDb({QStringLiteral("clear")}));
    EXPECT_EQ(run.status, 1);
    // The message of success must not appear when rows remain.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines: the number of rows left, then the engine's reason. The number itself is
    // not fixed here, only the words around it.
    ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("有")) && lines[0].endsWith(QStringLiteral("条数据无法删除")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("BAV99 stays"))) << lines[1].toStdString();
    // For a server the reason names the database, for a file its path.
    EXPECT_TRUE(lines[1].contains(m_server.onServer() ? m_server.databaseName() : catalogue()))
        << lines[1].toStdString();
}

// An import the catalogue cannot take (its disk full, the file-size limit reached) says what befell
// which catalogue, not that the exchange file is at fault, as the window's box does.
TEST_P(CliOnEachEngine, ImportTheCatalogueCannotTakeSaysWhyNotThatTheFileIsAtFault)
{
    ASSERT_EQ(cli(withDb({QStringLiteral("import"), ownComponentFile()})).status, 0);
    korvane::testing::writeComponentFile(path("many.ktz"), 2000, [](int i) -> std::vector<korvane::exchange::Value> {
        return {QStringLiteral("MANY%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt,
            QStringLiteral("a description that takes room ").repeated(4), std::nullopt};
    });
    korvane::testing::CliLimits limits;
    if (m_server.onServer())
        korvane::testing::addFailingTrigger(catalogue(), QStringLiteral("Component"), QStringLiteral("53100"));
    else
        limits.fileSize = rlim_t(QFileInfo(catalogue()).size()) + (rlim_t(8) << 10);
    const auto run = korvane::testing::runCli(withDb({QStringLiteral("import"), path("many.ktz")}), limits);
    ASSERT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("korvane-cli: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(m_server.onServer() ? m_server.databaseName() : catalogue())) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(m_server.onServer() ? QStringLiteral("磁盘已满") : QStringLiteral("ulimit -f")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("数据文件格式错误"))) << run.err.toStdString();
}

// Under a file-size limit (ulimit -f) a command that writes a file fails with its usual message,
// rather than being ended by the limit's signal; an export keeps the file it would have replaced.
TEST_F(CliTest, AFileSizeLimitEndsACommandWithAMessage)
{
    ASSERT_EQ(
        cli(withDb({QStringLiteral("import"), QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz")})).status, 0);
    // 30 characters four times over 2000 rows are 240,000 characters of description alone, far
    // more than the 8 KB each catalogue may grow by.
    korvane::testing::writeComponentFile(path("many.ktz"), 2000, [](int i) -> std::vector<korvane::exchange::Value> {
        return {QStringLiteral("MANY%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt,
            QStringLiteral("a description that takes room ").repeated(4), std::nullopt};
    });
    ASSERT_EQ(
        cli({QStringLiteral("--db"), path("small.mdb"), QStringLiteral("package"), QStringLiteral("SOT-23")}).status,
        0);
    {
        // Stands for an earlier export. The block closes it, so its text is on disk before the
        // command tries to replace it.
        QFile old(path("out.ktz"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Taken before any case runs. The limits for the imports start from the present size, because
    // a fixed number might already be below it, or leave room for all the rows.
    const rlim_t catalogueSize = rlim_t(QFileInfo(path("ktz.mdb")).size());
    struct Case
    {
        const char* what;
        QStringList arguments;
        rlim_t fileSize;
        QString reason;
    };
    // The export may write 16 KB, and the imports may let their catalogue grow by 8 KB, so each
    // stops partway through its work and not at the start.
    const Case cases[] = {
        {"export", withDb({QStringLiteral("export"), path("out.ktz")}), rlim_t(16) << 10,
            QStringLiteral("无法写入文件 ") + path("out.ktz")},
        {"import into a new catalogue's tables",
            {QStringLiteral("--db"), path("small.mdb"), QStringLiteral("import"), path("many.ktz")},
            rlim_t(QFileInfo(path("small.mdb")).size()) + (rlim_t(8) << 10), path("small.mdb")},
        {"import into a catalogue that holds rows", withDb({QStringLiteral("import"), path("many.ktz")}),
            catalogueSize + (rlim_t(8) << 10), path("ktz.mdb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korvane::testing::CliLimits limits;
        limits.fileSize = c.fileSize;
        const auto run = korvane::testing::runCli(c.arguments, limits);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    }
    // Still the old text, so the export writes elsewhere and replaces the file only when it is
    // complete.
    EXPECT_EQ(fileBytes(path("out.ktz")), QByteArray("old"));
    // Both catalogues must pass the check after an import that broke off in the middle of writing.
    EXPECT_EQ(cli(withDb({QStringLiteral("check")})).out, QStringLiteral("ok\n"));
    EXPECT_EQ(cli({QStringLiteral("--db"), path("small.mdb"), QStringLiteral("check")}).out, QStringLiteral("ok\n"));
}

// The TEST_P cases above have no engine to run on by themselves; this line gives them one after
// the other.
KORVANE_ON_EACH_ENGINE(CliOnEachEngine);
