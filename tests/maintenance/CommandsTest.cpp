#include "Fixtures.h"
#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/db/Schema.h"
#include "core/Error.h"
#include "maintenance/DeleteAll.h"
#include "maintenance/Export.h"
#include "maintenance/Import.h"
#include "maintenance/Progress.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/ExchangeFiles.h"
#include "support/OtherProgram.h"
#include "support/RecordingProgress.h"
#include "support/RunningCli.h"
#include "support/Waiting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::maintenance;
using exchange::Value;
using korvane::testing::Engine;
using korvane::testing::RecordingProgress;

namespace {

// A catalogue file in a temporary folder with the exchange files beside it, or for
// OnEachEngine's cases a catalogue on a server.
class CommandsFixture : public ::testing::Test
{
protected:
    virtual Engine engine() const { return Engine::SQLite; }
    void SetUp() override { KORVANE_MAKE_CATALOGUE(m_catalogue, engine()); }

    QString path(const char* name) const { return m_catalogue.filePath(QString::fromLatin1(name)); }
    QString location() const { return m_catalogue.location(); }
    bool onServer() const { return m_catalogue.onServer(); }
    std::unique_ptr<db::Connection> otherConnection() const
    {
        return db::open(location(), db::Connection::Mode::OpenExisting);
    }

    catalogue::CatalogueObjects& objects()
    {
        if (!m_objects.ADOConnection1)
            m_objects = catalogue::CatalogueObjects::open(location());
        return m_objects;
    }
    dataset::TableDataset& table() { return *objects().ADOTable1; }

    void writeFile(const QString& file, const std::vector<std::vector<Value>>& rows,
        std::vector<exchange::Column> columns = exchange::componentColumns())
    {
        QSaveFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        exchange::RecordsetWriter writer(out, std::move(columns));
        for (const auto& row : rows)
            writer.writeRow(row);
        writer.finish();
        ASSERT_TRUE(out.commit());
    }

    int rows(const QString& where = {})
    {
        db::Statement count = objects().ADOConnection1->connection().prepare(
            QStringLiteral("SELECT count(*) FROM Component")
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
        count.step();
        return int(count.int64(0));
    }

    static std::vector<Value> component(const char* type, const char* marking, const char* package = "SOT-23")
    {
        return {QString::fromUtf8(type), QString::fromUtf8(marking), QString::fromUtf8(package),
            QStringLiteral("function"), QStringLiteral("description"), QStringLiteral("2007-10-17T00:00:00")};
    }

    // count rows of types T000000, T000001 … and marking M, imported and read again by the table.
    void importNumberedTypes(int count)
    {
        korvane::testing::writeComponentFile(path("many.ktz"), count, [](int i) -> std::vector<Value> {
            return {QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("M"), std::nullopt,
                std::nullopt, std::nullopt, std::nullopt};
        });
        ASSERT_EQ(importFile(table(), path("many.ktz"), m_progress), count);
        table().close();
        table().open();
    }

    // Rows as another program sees them: only what was committed.
    int committedRows() { return korvane::testing::countRows(location()); }

    void TearDown() override
    {
        // Whatever a command did, it left no transaction open behind it.
        if (m_objects.ADOConnection1) {
            EXPECT_FALSE(m_objects.ADOConnection1->connection().inTransaction());
        }
    }

    // Every row of the file is in the table with all its values.
    void expectTableHoldsEveryRowOf(const QString& fileName)
    {
        const exchange::Recordset file = exchange::readRecordsetFile(fileName);
        for (const auto& fileRow : file.rows) {
            ASSERT_TRUE(table().locate(
                QStringLiteral("E_TYPE; E_MARKING"), {fileRow[0].value_or(QString()), fileRow[1].value_or(QString())}));
            for (int i = 0; i < 6; ++i) {
                const dataset::Field& field = table().fields(i);
                EXPECT_EQ(field.isNull(), !fileRow[std::size_t(i)].has_value()) << field.fieldName().toStdString();
                if (fileRow[std::size_t(i)]) {
                    EXPECT_EQ(field.asString(), *fileRow[std::size_t(i)]) << field.fieldName().toStdString();
                }
            }
        }
    }

    static QString samplePath() { return QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz"); }

    korvane::testing::FreshCatalogue m_catalogue;
    catalogue::CatalogueObjects m_objects;
    RecordingProgress m_progress;
};

// Import, export and delete-all on SQLite and on PostgreSQL.
class CommandsTest : public korvane::testing::OnEachEngine<CommandsFixture>
{ };
KORVANE_ON_EACH_ENGINE(CommandsTest);

// What only a catalogue file does: locks that readers hold, and the file as an export's target.
class CatalogueFileCommandsTest : public CommandsFixture
{ };

} // namespace

// The exchange file declares the component table's columns as the schema has them: the same
// names in the same order, the same table, and the text columns' widths.
TEST(ExchangeColumnsTest, AreTheComponentTablesColumns)
{
    const db::TableDef& table = db::componentTable();
    const std::vector<exchange::Column> columns = exchange::componentColumns();
    ASSERT_EQ(columns.size(), table.fields.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const db::FieldDef& field = table.fields[i];
        EXPECT_EQ(columns[i].name, field.name);
        EXPECT_EQ(columns[i].number, int(i) + 1);
        EXPECT_EQ(columns[i].baseTable, table.name);
        EXPECT_EQ(columns[i].baseColumn, field.name);
        if (field.kind == db::FieldKind::WideString) {
            EXPECT_EQ(columns[i].maxLength, field.size) << field.name.toStdString();
        }
    }
    // Import and export move a file's row into the table's columns by place.
    EXPECT_EQ(db::componentField(db::ComponentColumn::Type).name, columns[0].name);
    EXPECT_EQ(db::componentField(db::ComponentColumn::Marking).name, columns[1].name);
    EXPECT_EQ(db::componentField(db::ComponentColumn::Update).name, columns.back().name);
}

TEST_P(CommandsTest, ImportsTheSixColumnFileAsAdoWritesIt)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    const QString fixture
        = korvane::test::fixturePath("ado-xml", QStringLiteral("component-table-as-ado-writes-it.xml"));
    // The settings a server's merge runs under end with it.
    const auto settings = [&] {
        db::Statement shown = table().connection().prepare(
            QStringLiteral("SELECT current_setting('work_mem') || ' ' || coalesce(current_setting('jit', true), '')"));
        return shown.step() ? shown.text(0) : QString();
    };
    const QString before = onServer() ? settings() : QString();
    EXPECT_EQ(importFile(table(), fixture, m_progress), 4);
    if (onServer()) {
        EXPECT_EQ(settings(), before);
    }
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(m_progress.labels.last(), QStringLiteral("导入新数据4条"));
    EXPECT_EQ(table().recNo(), 1);
    expectTableHoldsEveryRowOf(fixture);
}

TEST_P(CommandsTest, ExportThenImportAddsNothingAndKeepsEveryValue)
{
    writeFile(path("in.ktz"), {component("BC847B", "1F"), component("O'N<&>\"", "\t\r\n"),
                                  {QStringLiteral("BAV99"), QStringLiteral("A7"), std::nullopt, QString(),
                                      QStringLiteral("a\r\nb 𝛼"), std::nullopt}});
    ASSERT_EQ(importFile(table(), path("in.ktz"), m_progress), 3);
    exportTable(table(), path("out.ktz"));
    EXPECT_EQ(importFile(table(), path("out.ktz"), m_progress), 0);
    EXPECT_EQ(m_progress.labels.last(), QStringLiteral("导入新数据0条"));

    const exchange::Recordset original = exchange::readRecordsetFile(path("in.ktz"));
    const exchange::Recordset exported = exchange::readRecordsetFile(path("out.ktz"));
    ASSERT_EQ(exported.columns.size(), 6u);
    EXPECT_EQ(exported.columns, exchange::componentColumns());
    auto sorted = [](std::vector<std::vector<Value>> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(sorted(exported.rows), sorted(original.rows));
}

TEST_P(CommandsTest, MergeAddsOnlyNewTypeAndMarkingPairs)
{
    writeFile(path("first.ktz"), {component("BC847B", "1F")});
    importFile(table(), path("first.ktz"), m_progress);
    writeFile(path("second.ktz"),
        {component("BC847B", "1F", "SOT-323"), // there: skipped
            component("BC847B", "1FW"), // same type, other code: added
            component("BAS16", "A6"), component("BAS16", "A6", "SOD-323"), // the second is skipped
            {std::nullopt, std::nullopt, QStringLiteral("X"), std::nullopt, std::nullopt, std::nullopt},
            {QString(), QString(), QStringLiteral("Y"), std::nullopt, std::nullopt, std::nullopt}});
    EXPECT_EQ(importFile(table(), path("second.ktz"), m_progress), 3);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(rows(QStringLiteral("E_PACKAGE = 'SOT-323' OR E_PACKAGE = 'SOD-323' OR E_PACKAGE = 'Y'")), 0);
}

// The merge asks the table as it stands, not the snapshot read at the open: a pair another
// program deleted since is added again, one it added is not added twice, and the rows added join
// the snapshot with their values.
TEST_P(CommandsTest, MergeAsksTheTableAsItStandsNotTheSnapshot)
{
    writeFile(path("first.ktz"), {component("A", "1"), component("B", "2")});
    importFile(table(), path("first.ktz"), m_progress);
    ASSERT_EQ(table().recordCount(), 2);
    {
        auto other = otherConnection();
        other->execute("DELETE FROM Component WHERE E_TYPE = 'A'");
        other->execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('C', '3')");
    }
    writeFile(path("second.ktz"), {component("A", "1", "SOT-323"), component("B", "2", "SOD-80"),
                                      component("C", "3", "SOD-80"), component("D", "4", "SOT-323")});
    EXPECT_EQ(importFile(table(), path("second.ktz"), m_progress), 2);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(rows(QStringLiteral("E_PACKAGE = 'SOT-323'")), 2);
    EXPECT_EQ(rows(QStringLiteral("E_PACKAGE = 'SOD-80'")), 0);
    // The snapshot lists what it read and what was added, in that order; the deleted row reads blank.
    ASSERT_EQ(table().recordCount(), 4);
    table().last();
    EXPECT_EQ(table().fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("D"));
    EXPECT_EQ(table().fieldByName(QStringLiteral("E_PACKAGE")).asString(), QStringLiteral("SOT-323"));
    EXPECT_EQ(table().fieldByName(QStringLiteral("E_UPDATE")).asString(),
        table().fields(5).checkedValue(QStringLiteral("2007-10-17T00:00:00")).toString());
    table().prior();
    EXPECT_EQ(table().fieldByName(QStringLiteral("E_TYPE")).asString(), QStringLiteral("A"));
    EXPECT_EQ(table().fieldByName(QStringLiteral("E_PACKAGE")).asString(), QStringLiteral("SOT-323"));
}

namespace {

// n characters outside the Basic Multilingual Plane: two UTF-16 units each, one character to the
// tables.
QString astral(int n, char32_t first = U'\U0001F600')
{
    QString text;
    for (int i = 0; i < n; ++i) {
        const char32_t c = first + char32_t(i % 40);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

} // namespace

// Widths are counted in characters (code points) as the tables count them: what another program
// stored at a column's full width exports and imports back whole, and one character more is
// refused with the count in characters.
TEST_P(CommandsTest, TextWidthsCountCharactersAsTheTablesDo)
{
    const std::vector<Value> full {astral(20), astral(10), astral(10, U'\U00020000'),
        astral(25) + QStringLiteral("a").repeated(25), astral(300), QStringLiteral("2007-10-17T12:34:56")};
    const std::vector<Value> mixed {QStringLiteral("BC847") + astral(15), QStringLiteral("1F") + astral(8),
        QStringLiteral("SOT-") + astral(6), astral(50), std::nullopt, std::nullopt};
    table(); // makes the catalogue
    {
        auto other = otherConnection();
        for (const auto& row : {full, mixed}) {
            db::Statement insert = other->prepare(QStringLiteral(
                "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE) "
                "VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < 6; ++i)
                insert.bind(i + 1, row[std::size_t(i)] ? QVariant(*row[std::size_t(i)]) : QVariant());
            insert.run();
        }
    }
    table().close();
    table().open();
    exportTable(table(), path("wide.ktz"));
    const exchange::Recordset exported = exchange::readRecordsetFile(path("wide.ktz"));
    ASSERT_EQ(exported.rows.size(), 2u);
    otherConnection()->execute("DELETE FROM Component");
    table().close();
    table().open();
    EXPECT_EQ(importFile(table(), path("wide.ktz"), m_progress), 2);
    EXPECT_EQ(rows(), 2);
    expectTableHoldsEveryRowOf(path("wide.ktz"));
    auto sorted = [](std::vector<std::vector<Value>> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(sorted(exported.rows), sorted({full, mixed}));

    const struct
    {
        const char* what;
        int column;
        QString text;
        QString counted;
    } tooWide[] = {
        {"a type of 21 characters", 0, astral(21),
            QStringLiteral("E_TYPE 的值有 21 个字符，而该列最多只能存 20 个字符")},
        {"a marking of 11 characters", 1, QStringLiteral("1") + astral(10),
            QStringLiteral("E_MARKING 的值有 11 个字符，而该列最多只能存 10 个字符")},
        {"a package of 11 characters", 2, astral(11, U'\U00020000'),
            QStringLiteral("E_PACKAGE 的值有 11 个字符，而该列最多只能存 10 个字符")},
        {"a function of 51 characters", 3, astral(51), QStringLiteral("E_FUNCTION 的值有 51 个字符")},
    };
    for (const auto& c : tooWide) {
        SCOPED_TRACE(c.what);
        std::vector<Value> row = component("NEW", "N");
        row[std::size_t(c.column)] = c.text;
        writeFile(path("too-wide.ktz"), {row});
        try {
            importFile(table(), path("too-wide.ktz"), m_progress);
            ADD_FAILURE() << "imported";
        } catch (const ImportFailed& failure) {
            EXPECT_TRUE(failure.message().contains(c.counted)) << failure.message().toStdString();
            // The value is shown whole: it is shorter than the 60 characters a message shows.
            EXPECT_TRUE(failure.message().contains(c.text)) << failure.message().toStdString();
        }
        EXPECT_EQ(rows(), 2);
    }
}

TEST_P(CommandsTest, ImportShowsProgressRowByRow)
{
    std::vector<std::vector<Value>> seven;
    seven.reserve(7);
    for (int i = 0; i < 7; ++i)
        seven.push_back(component(QStringLiteral("T%1").arg(i).toUtf8().constData(), "1"));
    writeFile(path("seven.ktz"), seven);
    importFile(table(), path("seven.ktz"), m_progress);
    EXPECT_EQ(m_progress.bars, (std::vector<int> {14, 28, 42, 57, 71, 85, 100}));
    EXPECT_EQ(
        m_progress.labels, (QStringList {"正在导入数据...1", "正在导入数据...2", "正在导入数据...3", "正在导入数据...4",
                               "正在导入数据...5", "正在导入数据...6", "正在导入数据...7", "导入新数据7条"}));
    EXPECT_EQ(m_progress.counterRefreshes, 8);

    RecordingProgress empty;
    writeFile(path("empty.ktz"), {});
    EXPECT_EQ(importFile(table(), path("empty.ktz"), empty), 0);
    EXPECT_TRUE(empty.bars.empty()); // the bar keeps its place
    EXPECT_EQ(empty.labels, QStringList {"导入新数据0条"});
}

TEST_P(CommandsTest, EmptyTableExportsAFileThatReadsAsNoRows)
{
    exportTable(table(), path("empty.ktz"));
    const exchange::Recordset file = exchange::readRecordsetFile(path("empty.ktz"));
    EXPECT_EQ(file.columns.size(), 6u);
    EXPECT_TRUE(file.rows.empty());
    EXPECT_EQ(importFile(table(), path("empty.ktz"), m_progress), 0);
}

TEST_P(CommandsTest, FailedImportsKeepTheRowsPostedBeforeThem)
{
    auto fourColumns = exchange::componentColumns();
    fourColumns.resize(4);
    writeFile(path("four.ktz"),
        {{QStringLiteral("BC847B"), QStringLiteral("1F"), QStringLiteral("SOT-23"), QStringLiteral("NPN")}},
        fourColumns);
    writeFile(path("long.ktz"),
        {component("BC847B", "1F"), component("BAV99", "A7"), component("THIS-TYPE-IS-FAR-TOO-LONG", "X")});
    QFile damaged(path("damaged.ktz"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'><s:Schema id='RowsetSchema'>");
    damaged.close();

    struct Case
    {
        const char* file;
        int kept;
    };
    for (const Case c :
        {Case {"four.ktz", 0}, Case {"long.ktz", 2}, Case {"damaged.ktz", 2}, Case {"missing.ktz", 2}}) {
        EXPECT_THROW(importFile(table(), path(c.file), m_progress), ImportFailed) << c.file;
        EXPECT_EQ(rows(), c.kept) << c.file;
        EXPECT_FALSE(table().isEditing()) << c.file;
    }
    // The file is released and the table still works.
    EXPECT_THROW(importFile(table(), path("long.ktz"), m_progress), ImportFailed);
    EXPECT_EQ(rows(), 2);
}

// A row the table would refuse is no failure when its pair is there already, in the table or
// earlier in the file: it is skipped as any such row, and the rows after it are merged. The
// rows added join the snapshot, which still stands for the table.
TEST_P(CommandsTest, RefusedRowOfAPairThereAlreadyIsSkipped)
{
    writeFile(path("first.ktz"), {component("B", "2")});
    ASSERT_EQ(importFile(table(), path("first.ktz"), m_progress), 1);
    std::vector<Value> badDate = component("B", "2");
    badDate[5] = QStringLiteral("yesterday");
    std::vector<Value> badRepeat = component("X", "1");
    badRepeat[5] = QStringLiteral("tomorrow");
    writeFile(path("second.ktz"), {component("A", "1"), badDate, component("X", "1", "first"), badRepeat,
                                      component("C", "3"), component("X", "1", "third")});
    EXPECT_EQ(importFile(table(), path("second.ktz"), m_progress), 3);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(rows(QStringLiteral("E_TYPE = 'X' AND E_PACKAGE = 'first'")), 1);
    EXPECT_EQ(table().recordCount(), 4);
    EXPECT_EQ(table().recNo(), 1);
    EXPECT_TRUE(table().snapshotIsCurrent());
    EXPECT_TRUE(table().locate(QStringLiteral("E_TYPE; E_MARKING"), {QStringLiteral("C"), QStringLiteral("3")}));

    // A refused row of a new pair after them: the rows before it stay, its reason is told.
    writeFile(
        path("third.ktz"), {component("D", "4"), badDate, component("E", "5", "SOT-223-LONG"), component("F", "6")});
    try {
        importFile(table(), path("third.ktz"), m_progress);
        ADD_FAILURE() << "imported";
    } catch (const ImportFailed& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("SOT-223-LONG"))) << failure.message().toStdString();
    }
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(committedRows(), 5);
    EXPECT_EQ(table().recordCount(), 5);
    EXPECT_FALSE(table().isEditing());
}

// A date and time with a fraction of a second is not cut to the second: the row is refused with
// its reason, the rows before it stay, and a fraction of zeros only is the whole second it is.
TEST_P(CommandsTest, FractionOfASecondIsRefusedNotCut)
{
    const auto at = [&](const char* type, const char* update) {
        std::vector<Value> row = component(type, "1");
        row[5] = QString::fromLatin1(update);
        return row;
    };
    writeFile(path("fraction.ktz"), {at("WHOLE", "2020-01-01T10:00:00"), at("ZEROS", " 2020-01-01T10:00:00.000 "),
                                        at("HALF", "2020-01-01T10:00:00.5"), at("AFTER", "2020-01-01T10:00:00")});
    try {
        importFile(table(), path("fraction.ktz"), m_progress);
        ADD_FAILURE() << "imported";
    } catch (const ImportFailed& failure) {
        EXPECT_EQ(failure.cause(), ImportFailed::Cause::Content);
        EXPECT_TRUE(failure.message().contains(QStringLiteral("“2020-01-01T10:00:00.5”带有不足一秒的部分")))
            << failure.message().toStdString();
    }
    EXPECT_EQ(committedRows(), 2);
    EXPECT_EQ(rows(QStringLiteral("E_TYPE = 'HALF' OR E_TYPE = 'AFTER'")), 0);
    for (const char* type : {"WHOLE", "ZEROS"}) {
        ASSERT_TRUE(table().locate(QStringLiteral("E_TYPE"), {QString::fromLatin1(type)})) << type;
        EXPECT_EQ(table().fieldByName(QStringLiteral("E_UPDATE")).asString(), QStringLiteral("2020-01-01T10:00:00"))
            << type;
    }
}

// Values far longer than a column holds, or than the pieces a server is sent, are stored or refused
// as the table's own check of the same text stores or refuses them: a memo of 17 MiB with
// references, a byte-order mark and characters of every length, texts of spaces around a date,
// and texts too long for their column, each as the only row of an import.
TEST_P(CommandsTest, LongValuesImportAsThePostsCheckTakesThem)
{
    using db::ComponentColumn;
    const QString memo = QString::fromUtf8("\xEF\xBB\xBF<&>'\"\t\r\n\\中\xF0\x9D\x9B\xBC").repeated(1 << 20);
    const QString spaces = QString::fromUtf8(" \t\xE3\x80\x80").repeated(2000); // U+3000 too
    struct Case
    {
        const char* name;
        ComponentColumn column;
        QString value;
    };
    const Case cases[] = {
        {"long memo", ComponentColumn::Description, memo},
        {"short memo", ComponentColumn::Description,
            QString::fromUtf8("\xEF\xBB\xBF"
                              "x")},
        {"date among spaces", ComponentColumn::Update, spaces + QStringLiteral("2007-10-17 12:34:56") + spaces},
        {"long text that is no date", ComponentColumn::Update,
            spaces + QStringLiteral("2007-10-17 12:34:56x").repeated(400) + spaces},
        {"long type", ComponentColumn::Type, QString::fromUtf8("中").repeated(3 << 20)},
        {"type of surrogate pairs", ComponentColumn::Type, QString::fromUtf8("\xF0\x9D\x9B\xBC").repeated(21)},
        {"type that fits", ComponentColumn::Type, QString::fromUtf8("\xEF\xBB\xBF\xF0\x9D\x9B\xBC").repeated(10)},
        {"long marking", ComponentColumn::Marking, QStringLiteral("1F").repeated(1 << 20)},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> row = component("T", "M");
        row[0] = QStringLiteral("T%1").arg(++number);
        row[std::size_t(c.column)] = c.value;
        writeFile(path("long.ktz"), {row});
        // What a post of the same text stores or refuses.
        const dataset::Field& field = table().fields(int(c.column));
        QVariant checked;
        QString refusal;
        try {
            checked = field.checkedValue(c.value);
        } catch (const Error& error) {
            refusal = error.message();
        }
        const int before = rows();
        try {
            EXPECT_EQ(importFile(table(), path("long.ktz"), m_progress), 1);
            EXPECT_TRUE(refusal.isEmpty()) << "imported what a post refuses: " << refusal.toStdString();
        } catch (const ImportFailed& failure) {
            EXPECT_EQ(failure.message(), refusal);
            EXPECT_EQ(rows(), before);
            continue;
        }
        const QString type = c.column == ComponentColumn::Type ? checked.toString() : *row[0];
        const QString marking = c.column == ComponentColumn::Marking ? checked.toString() : *row[1];
        ASSERT_TRUE(table().locate(QStringLiteral("E_TYPE; E_MARKING"), {type, marking}));
        const QString stored = table().fields(int(c.column)).asString();
        EXPECT_EQ(stored.size(), checked.toString().size());
        EXPECT_TRUE(stored == checked.toString());
    }
}

TEST_P(CommandsTest, FailedExportLeavesTheOldFile)
{
    const int imported = importFile(table(), samplePath(), m_progress);
    QFile old(path("old.ktz"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old export");
    old.close();

    // Another program holds the table exclusively, so reading the rows fails half way.
    objects().ADOConnection1->connection().setBusyTimeout(50);
    auto other = otherConnection();
    other->execute(onServer() ? "BEGIN; LOCK TABLE Component IN ACCESS EXCLUSIVE MODE" : "BEGIN EXCLUSIVE");
    EXPECT_THROW(exportTable(table(), path("old.ktz")), Error);
    other->rollBack();

    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old export"));
    old.close();
    const QStringList files = onServer() ? QStringList {"old.ktz"} : QStringList {"ktz.mdb", "old.ktz"};
    EXPECT_EQ(QDir(m_catalogue.folder()).entryList(QDir::Files), files);
    exportTable(table(), path("old.ktz"));
    EXPECT_EQ(exchange::readRecordsetFile(path("old.ktz")).rows.size(), std::size_t(imported));
}

// A value the file cannot hold far into a table that is still coming: the export stops there
// with the row and the column named, the old file stays, and the connection is left as it was,
// with no statement running and no transaction open, so that the next export works.
TEST_P(CommandsTest, ExportStoppedMidWayByAValueKeepsTheOldFileAndTheConnection)
{
    objects();
    korvane::testing::SqlShell(location())
        .run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                            "INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, E_UPDATE) "
                            "SELECT 'T' || (100000 + i), 'M', 'SOT-23', 'function', 'description', "
                            "'2007-10-17 12:00:00' FROM n; "
                            "UPDATE Component SET E_UPDATE = %1 WHERE E_TYPE = 'T110000';")
                 .arg(onServer() ? QStringLiteral("'infinity'") : QStringLiteral("'not a date'")));
    table().close();
    table().open();
    ASSERT_EQ(table().recordCount(), 30000);
    QFile old(path("old.ktz"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old export");
    old.close();
    for (const int readers : {1, 4}) {
        try {
            exportTable(table(), path("old.ktz"), readers);
            ADD_FAILURE() << readers << " readers: the export did not stop";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("T110000")) && error.message().contains("E_UPDATE"))
                << error.message().toStdString();
        }
        EXPECT_FALSE(objects().ADOConnection1->connection().inTransaction());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old export"));
        old.close();
    }
    otherConnection()->execute("UPDATE Component SET E_UPDATE = NULL WHERE E_TYPE = 'T110000'");
    exportTable(table(), path("old.ktz"));
    EXPECT_EQ(exchange::readRecordsetFile(path("old.ktz")).rows.size(), std::size_t(30000));
}

TEST_P(CommandsTest, DeleteAllShowsTheBarBeforeEachRow)
{
    struct Case
    {
        int rows;
        std::vector<int> bars;
    };
    for (const Case& c : {Case {1, {0}}, Case {3, {0, 33, 66}}, Case {4, {0, 25, 50, 75}}, Case {0, {}}}) {
        std::vector<std::vector<Value>> components;
        components.reserve(std::size_t(c.rows));
        for (int i = 0; i < c.rows; ++i)
            components.push_back(component(QStringLiteral("T%1").arg(i).toUtf8().constData(), "1"));
        writeFile(path("rows.ktz"), components);
        importFile(table(), path("rows.ktz"), m_progress);
        RecordingProgress progress;
        EXPECT_EQ(deleteAll(table(), progress), 0);
        EXPECT_EQ(progress.bars, c.bars) << c.rows;
        EXPECT_EQ(progress.labels.last(), c.rows ? QStringLiteral("数据清除完成！") : QStringLiteral("正在清除数据..."))
            << c.rows;
        EXPECT_EQ(progress.counterRefreshes, c.rows);
        EXPECT_EQ(rows(), 0);
    }
}

TEST_P(CommandsTest, DeleteAllLeavesPackagesAlone)
{
    db::Connection& connection = objects().ADOConnection1->connection();
    db::Statement insert = connection.prepare(QStringLiteral("INSERT INTO Package (PACKAGE, IMAGE) VALUES (?, ?)"));
    insert.bindText(1, QStringLiteral("SOT-23"));
    insert.bindBlob(2, QByteArray("BM\0", 3));
    insert.run();
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2")});
    importFile(table(), path("rows.ktz"), m_progress);
    deleteAll(table(), m_progress);
    db::Statement packages = connection.prepare(QStringLiteral("SELECT PACKAGE, IMAGE FROM Package"));
    ASSERT_TRUE(packages.step());
    EXPECT_EQ(packages.text(0), QStringLiteral("SOT-23"));
    EXPECT_EQ(packages.blob(1).toHex().toUpper(), QByteArray("424D00"));
    EXPECT_FALSE(packages.step());
}

TEST_P(CommandsTest, DeleteAllRecoversFromALockAndGivesUpOnOneThatStays)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2"), component("C", "3")});
    importFile(table(), path("rows.ktz"), m_progress);

    {
        // A second copy of the program holds the write lock until this one says that it waits.
        auto other = otherConnection();
        other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
        korvane::testing::ReleaseWhenWaiting release([&] { other->rollBack(); });
        RecordingProgress progress;
        EXPECT_EQ(deleteAll(table(), progress), 0);
        EXPECT_EQ(release.waits, 1);
        EXPECT_EQ(progress.labels.last(), QStringLiteral("数据清除完成！"));
        EXPECT_EQ(rows(), 0);
    }

    // A lock that stays past the limit of the wait: the rows stay, and the command says so.
    objects().ADOConnection1->connection().setBusyTimeout(50);
    importFile(table(), path("rows.ktz"), m_progress);
    auto other = otherConnection();
    other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
    RecordingProgress progress;
    EXPECT_EQ(deleteAll(table(), progress), 3);
    EXPECT_EQ(progress.labels.last(), QStringLiteral("有3条数据无法删除"));
    other->rollBack();
    EXPECT_EQ(rows(), 3);
}

TEST_P(CommandsTest, SampleCatalogueImportsWhole)
{
    QFile tsv(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    const int lines = int(tsv.readAll().count('\n'));
    EXPECT_EQ(importFile(table(), samplePath(), m_progress), lines - 1);
    EXPECT_TRUE(table().locate(QStringLiteral("E_TYPE; E_MARKING"), {QStringLiteral("BAV99"), QStringLiteral("A7")}));
    expectTableHoldsEveryRowOf(samplePath());
}

TEST_P(CommandsTest, ImportUnderAnotherProgramsLockFailsAndChangesNothing)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2")});
    objects().ADOConnection1->connection().setBusyTimeout(50);
    auto other = otherConnection();
    other->begin(db::Connection::TransactionKind::Write, QStringLiteral("Component"));
    EXPECT_THROW(importFile(table(), path("rows.ktz"), m_progress), ImportFailed);
    other->rollBack();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(importFile(table(), path("rows.ktz"), m_progress), 2);
}

// Another program reads the file for longer than the busy wait, so no COMMIT can get through.
TEST_F(CatalogueFileCommandsTest, CommandsThatCannotCommitSaySoAndLeaveNoTransaction)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2"), component("C", "3")});
    importFile(table(), path("rows.ktz"), m_progress);
    db::Connection& connection = objects().ADOConnection1->connection();
    connection.setBusyTimeout(100);
    korvane::testing::SqlShell reader(location());
    reader.holdReadLock();

    RecordingProgress clearing;
    EXPECT_EQ(deleteAll(table(), clearing), 3);
    EXPECT_FALSE(clearing.labels.contains(QStringLiteral("数据清除完成！")));
    EXPECT_EQ(clearing.labels.last(), QStringLiteral("有3条数据无法删除"));
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(table().recordCount(), 3);

    writeFile(path("more.ktz"), {component("D", "4"), component("E", "5")});
    RecordingProgress importing;
    EXPECT_THROW(importFile(table(), path("more.ktz"), importing), ImportFailed);
    EXPECT_FALSE(importing.labels.contains(QStringLiteral("导入新数据2条")));
    EXPECT_FALSE(connection.inTransaction());
    // The rows that were rolled back are not shown as if they were there.
    EXPECT_EQ(table().recordCount(), 3);

    reader.release();
    EXPECT_EQ(committedRows(), 3);
    // What is posted afterwards reaches the file at once, not an old transaction left open.
    table().append();
    table().fieldByName(QStringLiteral("E_TYPE")).setValue(QStringLiteral("F"));
    table().post();
    EXPECT_EQ(committedRows(), 4);
}

// Another program is in the middle of reading the file when delete-all begins. While delete-all
// waits for it, nothing is deleted and the progress says so, and other programs' searches keep
// answering: a copy of this program, and the sqlite3 shell, which would say "database is locked".
// Once the reader is done, every row goes.
TEST_F(CatalogueFileCommandsTest, DeleteAllWaitingForAReaderLetsOtherProgramsRead)
{
    ASSERT_NO_FATAL_FAILURE(importNumberedTypes(3));
    korvane::testing::SqlShell reader(location());
    reader.holdReadLock();
    RecordingProgress progress;
    std::vector<int> barsWhileWaiting;
    int countersWhileWaiting = -1;
    int rowsListedWhileWaiting = -1;
    bool copyWaited = true;
    int copyStatus = -1;
    QString copyFound;
    korvane::testing::CliOutcome shellSearch;
    korvane::testing::ReleaseWhenWaiting release([&] {
        barsWhileWaiting = progress.bars;
        countersWhileWaiting = progress.counterRefreshes;
        rowsListedWhileWaiting = table().recordCount();
        {
            // A search that had to wait says so before it answers.
            korvane::testing::RunningCli search({QStringLiteral("--db"), location(), QStringLiteral("search"),
                QStringLiteral("--type"), QStringLiteral("T")});
            copyWaited = search.saysOnStderr(QStringLiteral("正在等待其他程序"));
            if (!copyWaited) {
                copyStatus = search.finish();
                copyFound = search.out();
            }
        }
        shellSearch = korvane::testing::runProgram(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), location(), QStringLiteral("SELECT count(*) FROM Component")});
        reader.release();
    });
    EXPECT_EQ(deleteAll(table(), progress), 0);
    EXPECT_EQ(release.waits, 1);
    EXPECT_EQ(barsWhileWaiting, std::vector<int> {0});
    EXPECT_EQ(countersWhileWaiting, 0);
    EXPECT_EQ(rowsListedWhileWaiting, 3);
    EXPECT_FALSE(copyWaited);
    EXPECT_EQ(copyStatus, 0);
    EXPECT_EQ(copyFound.count(QLatin1Char('\n')), 4) << copyFound.toStdString();
    EXPECT_EQ(shellSearch.status, 0) << shellSearch.err.toStdString();
    EXPECT_EQ(shellSearch.out.trimmed(), QStringLiteral("3")) << shellSearch.err.toStdString();

    EXPECT_EQ(progress.bars, (std::vector<int> {0, 33, 66}));
    EXPECT_EQ(progress.labels.last(), QStringLiteral("数据清除完成！"));
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(CatalogueFileCommandsTest, ExportOntoTheCatalogueInUseIsRefused)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2")});
    importFile(table(), path("rows.ktz"), m_progress);
    ASSERT_TRUE(QFile::link(path("ktz.mdb"), path("link.ktz")));
    ASSERT_EQ(
        ::link(QFile::encodeName(path("ktz.mdb")).constData(), QFile::encodeName(path("hard.ktz")).constData()), 0);
    QFile before(path("ktz.mdb"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();

    for (const char* target : {"ktz.mdb", "link.ktz", "hard.ktz", "./ktz.mdb"}) {
        try {
            exportTable(table(), m_catalogue.filePath(QString::fromLatin1(target)));
            ADD_FAILURE() << "exported onto the catalogue through " << target;
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("正在使用的目录文件")))
                << error.message().toStdString();
        }
        QFile after(path("ktz.mdb"));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), content) << target;
    }
    EXPECT_EQ(committedRows(), 2);
}

// Another program added a row after the table was read: delete-all takes the rows it read, in
// batches, and leaves the other program's row where it is.
TEST_P(CommandsTest, DeleteAllTakesTheRowsItReadInBatchesWhenTheTableChangedElsewhere)
{
    constexpr int count = 45000;
    ASSERT_NO_FATAL_FAILURE(importNumberedTypes(count));
    otherConnection()->execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('AAA', 'OTHER')");
    RecordingProgress progress;
    EXPECT_EQ(deleteAll(table(), progress), 0);
    EXPECT_EQ(progress.labels.last(), QStringLiteral("数据清除完成！"));
    ASSERT_EQ(progress.bars.size(), std::size_t(count));
    EXPECT_EQ(progress.bars[count / 2], 50);
    EXPECT_EQ(progress.bars.back(), 99);
    EXPECT_EQ(progress.counterRefreshes, count);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(rows(QStringLiteral("E_MARKING = 'OTHER'")), 1);
}

// A table no one changed since the snapshot was read goes in one statement, more rows than a
// batch holds, with the bar and the counters still following row by row; on the server the
// change counter shows the one statement.
TEST_P(CommandsTest, DeleteAllOfAnUnchangedTableIsOneStatement)
{
    constexpr int count = 45000;
    ASSERT_NO_FATAL_FAILURE(importNumberedTypes(count));
    ASSERT_TRUE(table().snapshotIsCurrent());
    const auto other = otherConnection();
    const auto statements = [&] {
        db::Statement version
            = other->prepare(QStringLiteral("SELECT version FROM korvane_changes WHERE table_name = 'component'"));
        return version.step() ? version.int64(0) : -1;
    };
    const std::int64_t before = onServer() ? statements() : 0;
    // The file's delete clears freed pages only where it costs nothing; later deletes as before.
    const auto secureDelete = [&] {
        db::Statement setting = table().connection().prepare(QStringLiteral("PRAGMA secure_delete"));
        return setting.step() ? setting.int64(0) : -1;
    };
    const std::int64_t clearing = onServer() ? 0 : secureDelete();
    RecordingProgress progress;
    EXPECT_EQ(deleteAll(table(), progress), 0);
    if (!onServer()) {
        EXPECT_EQ(secureDelete(), clearing);
    }
    EXPECT_EQ(progress.labels.last(), QStringLiteral("数据清除完成！"));
    ASSERT_EQ(progress.bars.size(), std::size_t(count));
    EXPECT_EQ(progress.bars.back(), 99);
    EXPECT_EQ(progress.counterRefreshes, count);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(committedRows(), 0);
    if (onServer()) {
        EXPECT_EQ(statements(), before + 1);
    }
}

// A row that can never be deleted (a rule of the file refuses it): the rows before it go, the
// command gives up on it after a few tries and says how many are left.
TEST_P(CommandsTest, DeleteAllDeletesWhatItCanBeforeARowThatCannotGo)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2"), component("C", "3"), component("D", "4")});
    importFile(table(), path("rows.ktz"), m_progress);
    objects().ADOConnection1->connection().execute(
        onServer()
            ? "CREATE FUNCTION keep_c() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF old.E_TYPE = 'C' THEN "
              "RAISE EXCEPTION 'C stays'; END IF; RETURN old; END $$; "
              "CREATE TRIGGER KeepC BEFORE DELETE ON Component FOR EACH ROW EXECUTE FUNCTION keep_c()"
            : "CREATE TRIGGER KeepC BEFORE DELETE ON Component WHEN old.E_TYPE = 'C' BEGIN SELECT RAISE(ABORT, 'C "
              "stays'); END");
    RecordingProgress progress;
    QString reason;
    EXPECT_EQ(deleteAll(table(), progress, &reason), 2);
    EXPECT_EQ(progress.labels.last(), QStringLiteral("有2条数据无法删除"));
    EXPECT_TRUE(reason.contains(QStringLiteral("C stays"))) << reason.toStdString();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(rows(QStringLiteral("E_TYPE IN ('C', 'D')")), 2);
    EXPECT_EQ(table().recordCount(), 2);
}

// Rows another program's trigger drops without an error: the import fails naming the catalogue
// and the reason, as the catalogue's fault and not the file's, claims no rows it did not add, and
// the rows the engine did add stay, in the table and in the snapshot alike.
TEST_P(CommandsTest, ImportOfRowsAnotherProgramsTriggerDropsFailsSayingSo)
{
    const QString where = objects().ADOConnection1->connection().where();
    writeFile(path("abc.ktz"), {component("A", "1"), component("B", "2"), component("C", "3")});
    writeFile(path("de.ktz"), {component("D", "4"), component("E", "5")});
    struct Case
    {
        const char* file;
        const char* dropped; // the rows the trigger drops; every row without a condition
    };
    for (const Case c : {Case {"abc.ktz", "new.E_TYPE = 'B'"}, Case {"de.ktz", ""}}) {
        SCOPED_TRACE(c.file);
        korvane::testing::addDroppingTrigger(
            location(), QStringLiteral("Component"), QStringLiteral("INSERT"), QString::fromLatin1(c.dropped));
        m_progress.labels.clear();
        try {
            importFile(table(), path(c.file), m_progress);
            ADD_FAILURE() << "imported";
        } catch (const ImportFailed& failure) {
            EXPECT_EQ(failure.cause(), ImportFailed::Cause::Catalogue);
            EXPECT_TRUE(failure.message().contains(where)) << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QStringLiteral("触发器"))) << failure.message().toStdString();
        }
        EXPECT_FALSE(m_progress.labels.join(QLatin1Char('\n')).contains(QStringLiteral("导入新数据")))
            << m_progress.labels.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(table().recordCount(), committedRows());
        EXPECT_FALSE(table().isEditing());
    }
    EXPECT_EQ(rows(QStringLiteral("E_TYPE = 'A'")), 1);
    EXPECT_EQ(rows(QStringLiteral("E_TYPE IN ('B', 'D', 'E')")), 0);
}

// A catalogue that cannot take the rows (its disk full) fails the import as the catalogue's fault,
// not the exchange file's, naming the catalogue and why; nothing is said to be imported.
TEST_P(CommandsTest, ImportTheCatalogueCannotTakeIsTheCataloguesFault)
{
    const QString where = objects().ADOConnection1->connection().where();
    korvane::testing::writeComponentFile(path("many.ktz"), 2000, [](int i) -> std::vector<Value> {
        return {QStringLiteral("T%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt,
            QStringLiteral("a description that fills pages").repeated(4), std::nullopt};
    });
    if (onServer()) {
        korvane::testing::addFailingTrigger(location(), QStringLiteral("Component"), QStringLiteral("53100"));
    } else {
        // The file may grow no further than it is.
        db::Connection& connection = table().connection();
        db::Statement pages = connection.prepare(QStringLiteral("PRAGMA page_count"));
        ASSERT_TRUE(pages.step());
        connection.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.int64(0)));
    }
    try {
        importFile(table(), path("many.ktz"), m_progress);
        ADD_FAILURE() << "imported";
    } catch (const ImportFailed& failure) {
        EXPECT_EQ(failure.cause(), ImportFailed::Cause::Catalogue);
        EXPECT_TRUE(failure.message().contains(where)) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("磁盘已满"))) << failure.message().toStdString();
    }
    EXPECT_FALSE(m_progress.labels.join(QLatin1Char('\n')).contains(QStringLiteral("导入新数据")));
    EXPECT_EQ(table().recordCount(), committedRows());
}

// Rows another program's trigger keeps from being deleted, without an error: delete-all does not
// say the table is cleared, says how many rows are left and why, naming the catalogue; the rows
// it could delete are gone, in whichever way it deleted them.
TEST_P(CommandsTest, DeleteAllOfRowsAnotherProgramsTriggerKeepsSaysTheyAreLeft)
{
    writeFile(path("rows.ktz"), {component("A", "1"), component("B", "2"), component("C", "3")});
    ASSERT_EQ(importFile(table(), path("rows.ktz"), m_progress), 3);
    korvane::testing::addDroppingTrigger(
        location(), QStringLiteral("Component"), QStringLiteral("DELETE"), QStringLiteral("old.E_TYPE = 'B'"));
    struct Case
    {
        const char* what;
        bool changedElsewhere; // the snapshot does not stand for the table: rows go a batch at a time
    };
    for (const Case c : {Case {"the whole table in one statement", false}, Case {"rows taken in batches", true}}) {
        SCOPED_TRACE(c.what);
        if (c.changedElsewhere)
            otherConnection()->execute("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('A', '9')");
        RecordingProgress progress;
        QString reason;
        EXPECT_EQ(deleteAll(table(), progress, &reason), 1);
        EXPECT_FALSE(progress.labels.contains(QStringLiteral("数据清除完成！")))
            << progress.labels.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(progress.labels.last(), QStringLiteral("有1条数据无法删除"));
        EXPECT_TRUE(reason.contains(objects().ADOConnection1->connection().where())) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("表 Component 中还有 1 行没有删除"))) << reason.toStdString();
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(rows(QStringLiteral("E_TYPE = 'B'")), 1);
        EXPECT_EQ(table().recordCount(), 1);
    }
}

// Rows read by several connections at once, a table many times larger than what is held in
// between: the file is the same, byte for byte, as when one connection reads them all, and it
// reads back as the table in type order.
TEST_P(CommandsTest, ExportReadByManyConnectionsWritesTheSameFile)
{
    constexpr int count = 30000;
    korvane::testing::writeComponentFile(path("many.ktz"), count, [](int i) -> std::vector<Value> {
        return {QStringLiteral("T%1").arg((i * 7919) % count, 6, 10, QLatin1Char('0')),
            QStringLiteral("M%1").arg(i % 10), i % 3 ? QStringLiteral("SOT-23") : Value(),
            QStringLiteral("函数 %1").arg(i), QStringLiteral("a\tdescription & <more>\r\n").repeated(i % 4),
            QStringLiteral("2007-10-17T12:00:00")};
    });
    ASSERT_EQ(importFile(table(), path("many.ktz"), m_progress), count);
    table().close();
    table().open();
    // A row deleted by another program since the order was read is left out by both.
    otherConnection()->execute("DELETE FROM Component WHERE E_TYPE = 'T000100'");
    exportTable(table(), path("one.ktz"), 1);
    exportTable(table(), path("four.ktz"), 4);
    const QByteArray one = [&] {
        QFile f(path("one.ktz"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QByteArray four = [&] {
        QFile f(path("four.ktz"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_GT(one.size(), 1000000);
    EXPECT_TRUE(one == four) << "the files differ";
    const exchange::Recordset back = exchange::readRecordsetFile(path("four.ktz"));
    ASSERT_EQ(back.rows.size(), std::size_t(count - 1));
    for (std::size_t i = 1; i < back.rows.size(); ++i)
        ASSERT_LT(back.rows[i - 1][0].value_or(QString()), back.rows[i][0].value_or(QString())) << i;
}

// Values whose bytes every step on the way can get wrong, imported into a catalogue on each engine:
// the server's rows come through COPY's text form and the file's straight from the engine, and
// the files both write are, byte for byte, the file the text writer writes from the same rows in
// key order. What each case catches is named beside it.
TEST(ExportBytesTest, PostgreSQLAndFileWriteAwkwardValuesAsTheTextWriterDoes)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const std::vector<std::vector<Value>> rows = {
        // Nulls wherever a column may hold one, and empty texts beside them.
        {text("A01"), text("M"), Value(), Value(), Value(), Value()},
        {text("A02"), text(""), text(""), text(""), text(""), text("2007-10-17T12:34:56")},
        // COPY's own escapes: a backslash, its null marker as text, an octal-looking escape.
        {text("A03\\"), text("\\N"), text("\\\\N"), text("\\101\\x41"), text("a\\b\\tc\\"),
            text("1899-12-30T00:00:00")},
        // Tabs, line breaks and control characters, which COPY escapes and XML keeps or refers to.
        {text("A04\t"), text("\n"), text("\r\n"), text("\x01\x08\x0B\x0C\x1B[31m\x7F"), text("\t\n\r\t\\t"),
            text("9999-12-31T23:59:59")},
        // XML's specials, some enough to break the start tag onto a continuation line.
        {text("A05<&>'\""), text("&amp;"), text("<p>"), text("&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&"),
            text("'\"<>&"), text("2000-02-29T00:00:00")},
        // Characters of three and four bytes: the line is counted in UTF-16 units, not bytes or
        // code points, so one of them wraps and the other does not.
        {text("A06中文"), text("Ω"), text("µ"), QString::fromUtf8("中").repeated(30), text("é\xEF\xBB\xBF"),
            text("2007-10-17T00:00:00")},
        {text("A07") + emoji, emoji, text("x"), emoji.repeated(30),
            text("\xEF\xBB\xBF"
                 "starts with a BOM"),
            text("2007-10-17T00:00:01")},
        {text("A08"), text("\xEF\xBF\xBF"), text("\xEF\xBF\xBE"), text("\xEF\xBB\xBF"), text("\xF4\x8F\xBF\xBF"),
            text("2007-10-17T00:00:02")},
        // A long text, with everything above inside it.
        {text("A09"), text("L"), text("SOT-23"), text("long"),
            (QStringLiteral("line\tone \\N <&> ") + emoji + QStringLiteral(" 中\r\n")).repeated(5000),
            text("2007-10-17T00:00:03")},
    };
    std::vector<exchange::Column> columns = exchange::componentColumns();
    QByteArray expected;
    {
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        exchange::RecordsetWriter writer(buffer, columns);
        for (const auto& row : rows)
            writer.writeRow(row);
        writer.finish();
    }
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("awkward.ktz"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(expected);
    }
    const auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        korvane::testing::FreshCatalogue catalogue;
        KORVANE_MAKE_CATALOGUE(catalogue, engine);
        const std::string where = engine == Engine::SQLite ? "file" : "server";
        auto objects = catalogue::CatalogueObjects::open(catalogue.location());
        struct : Progress
        {
            void setLabel(const QString&) override { }
            void setBar(int) override { }
            void rowsChanged() override { }
            void repaint() override { }
            void finished() override { }
        } quiet;
        ASSERT_EQ(importFile(*objects.ADOTable1, source, quiet), int(rows.size())) << where;
        for (const int readers : {1, 4}) {
            const QString out = catalogue.filePath(QStringLiteral("out%1.ktz").arg(readers));
            exportTable(*objects.ADOTable1, out, readers);
            const QByteArray written = read(out);
            EXPECT_TRUE(written == expected) << where << " with " << readers << " readers: the file differs";
        }
    }
}

// The server stops while an import writes and while delete-all deletes: each command ends soon
// with a failure that names the database and says the connection is gone, and leaves no
// transaction open behind it.
TEST(PostgreSQLCommandsTest, ServerThatStopsMidCommandEndsItWithAClearFailure)
{
    std::string noServer;
    if (korvane::testing::testServerUri(&noServer).isEmpty()) {
        if (KORVANE_FIXTURES_REQUIRED)
            GTEST_FAIL() << noServer;
        GTEST_SKIP() << noServer;
    }
    korvane::testing::FreshCatalogue folder;
    ASSERT_EQ(folder.make(Engine::SQLite), korvane::testing::FreshCatalogue::Outcome::Ready);
    const QString file = folder.filePath(QStringLiteral("rows.ktz"));
    korvane::testing::writeComponentFile(file, 2000, [](int i) -> std::vector<Value> {
        return {QStringLiteral("T%1").arg(i), QStringLiteral("M"), std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("2007-10-17T12:00:00")};
    });

    // Stops the server once the command has shown a given number of rows.
    class StoppingProgress : public RecordingProgress
    {
    public:
        StoppingProgress(korvane::testing::PrivateServer& server, int after)
            : m_server(server)
            , m_after(after)
        { }
        void repaint() override
        {
            if (++m_rows == m_after)
                m_server.stop();
        }

    private:
        korvane::testing::PrivateServer& m_server;
        int m_after;
        int m_rows = 0;
    };

    for (const bool importing : {true, false}) {
        SCOPED_TRACE(importing ? "import" : "delete-all");
        korvane::testing::PrivateServer server;
        ASSERT_TRUE(server.started()) << server.output().toStdString();
        auto objects = catalogue::CatalogueObjects::open(server.uri());
        if (!importing) {
            RecordingProgress quiet;
            ASSERT_EQ(importFile(*objects.ADOTable1, file, quiet), 2000);
        }
        StoppingProgress progress(server, 500);
        const korvane::testing::ReleaseWhenWaiting waits;
        try {
            if (importing)
                importFile(*objects.ADOTable1, file, progress);
            else
                deleteAll(*objects.ADOTable1, progress);
            ADD_FAILURE() << "the command went on without its server";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("连接已断开"))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("上的目录数据库"))) << error.message().toStdString();
        }
        // Nothing waited for a server that is not there.
        EXPECT_EQ(waits.waits, 0);
        EXPECT_FALSE(objects.ADOConnection1->connection().inTransaction());
    }
}
