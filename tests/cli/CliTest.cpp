#include "app/cli/Cli.h"
#include "catalogue/CatalogueObjects.h"
#include "packages/pictures/Pictures.h"

#include "QtPrinters.h"
#include "exchange/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct CliRun
{
    int status = 0;
    QString out;
    QString err;
};

// Runs the command line as the program does, with its output caught.
CliRun cli(const QStringList& arguments)
{
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    CliRun run;
    run.status = korvane::cli::run(arguments, out, err);
    std::fclose(out);
    std::fclose(err);
    run.out = QString::fromUtf8(outText, qsizetype(outSize));
    run.err = QString::fromUtf8(errText, qsizetype(errSize));
    std::free(outText);
    std::free(errText);
    return run;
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
    QStringList withDb(QStringList arguments) const { return QStringList{QStringLiteral("--db"), path("ktz.mdb")} + arguments; }
    void expectCommandsWorkOn(const QString& componentFile);

    QTemporaryDir m_dir;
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

TEST_F(CliTest, ImportExportSearchAndClearWorkOnTheGivenCatalogue)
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
        {withDb({QStringLiteral("frobnicate")}), 2, "unknown command"},
        {{}, 2, "no command"},
        {{QStringLiteral("--db"), path("notes.ktz"), QStringLiteral("clear")}, 1, "not a Korvane catalogue"},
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
                                "package NAME", "package --list", "--db FILE"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(command))) << command;
}

TEST_F(CliTest, PackageAddsRowsAndStoresPictures)
{
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.png")));
    QImage blue(20, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path("blue.bmp")));

    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--image"), path("red.png")})).status, 0);
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SOT-23"), QStringLiteral("--outline"), path("blue.bmp")})).status, 0);
    EXPECT_EQ(cli(withDb({QStringLiteral("package"), QStringLiteral("SC-70")})).status, 0);
    const CliRun list = cli(withDb({QStringLiteral("package"), QStringLiteral("--list")}));
    EXPECT_EQ(list.out, QStringLiteral("SC-70\t-\t-\nSOT-23\tIMAGE\tOUTLINE\n"));

    auto objects = korvane::catalogue::CatalogueObjects::open(path("ktz.mdb"));
    ASSERT_TRUE(objects.ADOTable2->locate(QStringLiteral("PACKAGE"), {QStringLiteral("SOT-23")}));
    const QByteArray image = objects.ADOTable2->fieldByName(QStringLiteral("IMAGE")).asBytes();
    EXPECT_TRUE(image.startsWith("BM")); // stored as a bitmap whatever it was read from
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(image).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(korvane::pictures::decodeStoredBitmap(objects.ADOTable2->fieldByName(QStringLiteral("OUTLINE")).asBytes())
                  .pixelColor(3, 3),
              QColor(Qt::blue));
    EXPECT_EQ(objects.ADOTable2->recordCount(), 2);
}
