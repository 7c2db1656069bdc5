#include "QtPrinters.h"
#include "catalogue/CatalogueObjects.h"
#include "catalogue/dataset/Field.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/search/Search.h"
#include "support/CliProcess.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::Engine;
using korvane::testing::FreshCatalogue;
using korvane::testing::onCatalogue;
using korvane::testing::runCli;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every Component row as the program reads it, in key order: null, or the text (E_UPDATE as the
// date and time it stands for, in the program's own form).
std::vector<std::vector<QVariant>> componentRows(const QString& location)
{
    auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    const db::TableDef& table = db::componentTable();
    QStringList columns;
    for (const db::FieldDef& field : table.fields)
        columns << connection->sql().readable(field);
    db::Statement read = connection->prepare(
        QStringLiteral("SELECT %1 FROM Component ORDER BY %2")
            .arg(columns.join(QStringLiteral(", ")), connection->sql().keyOrder({"E_TYPE", "E_MARKING"})));
    std::vector<std::vector<QVariant>> rows;
    while (read.step()) {
        std::vector<QVariant> row;
        for (int c = 0; c < int(table.fields.size()); ++c) {
            if (read.isNull(c)) {
                row.emplace_back();
                continue;
            }
            const QString text = read.value(c).toString();
            row.emplace_back(
                table.fields[std::size_t(c)].kind == db::FieldKind::DateTime ? dataset::normalDateTime(text) : text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A catalogue with a few plain rows, on each engine, and a folder for the files around it.
class StoredValuesTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        KORVANE_MAKE_CATALOGUE(m_catalogue, GetParam());
        catalogue::CatalogueDatabase::open(location());
        korvane::testing::SqlShell(location())
            .run(QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_PACKAGE, E_FUNCTION, E_DESCRIPTION, "
                                "E_UPDATE) VALUES ('BC847B', '1F', 'SOT-23', 'NPN', 'a\tb', '2007-10-17T00:00:00'), "
                                "('BAV99', 'A7', NULL, '', NULL, NULL);"));
        ASSERT_EQ(korvane::testing::countRows(location()), 2);
    }

    QString location() const { return m_catalogue.location(); }
    QString path(const char* name) const { return m_catalogue.filePath(QString::fromLatin1(name)); }
    bool onServer() const { return m_catalogue.onServer(); }

    FreshCatalogue m_catalogue;
};
KORVANE_ON_EACH_ENGINE(StoredValuesTest);

} // namespace

// Values another program stored, one at a time beside plain rows. Whenever the export succeeds,
// its file imported into an empty catalogue adds every row with every value as it was (a date and
// time as the same date and time); otherwise the export names the row, the column and the
// reason, the old file stays, and check lists the same value.
TEST_P(StoredValuesTest, ExportWritesOnlyWhatImportReadsBackAndCheckListsTheRest)
{
    struct Case
    {
        const char* column;
        const char* sqlite; // the value as SQL, for each engine; null where the engine cannot hold it
        const char* postgres;
        bool exported;
    };
    const Case cases[] = {
        {"E_UPDATE", "'not a date'", nullptr, false},
        {"E_UPDATE", "2454391", nullptr, false},
        {"E_UPDATE", "2454391.5", nullptr, false},
        {"E_UPDATE", "'2007-10-17T12:34:56.789'", "'2007-10-17 12:34:56.789'", false},
        {"E_UPDATE", "'2007-02-30T10:00:00'", nullptr, false},
        {"E_UPDATE", "'now'", "'infinity'", false},
        {"E_UPDATE", "'2007-10-17T24:00:00'", "'0044-03-15 BC'", false},
        {"E_UPDATE", "'12345-01-01T00:00:00'", "'12345-01-01'", false},
        {"E_UPDATE", "'2007-10-17T12:34:56' || printf('%300s', '')", nullptr, false},
        {"E_UPDATE", "'2007-10-17 12:34:56'", "'2007-10-17 12:34:56'", true},
        {"E_UPDATE", "'2007-10-17'", "'2007-10-17'", true},
        {"E_UPDATE", "'2007-10-17T12:34:56.000'", "'2007-10-17 12:34:56.000'", true},
        {"E_UPDATE", "'1899-12-30T11:25:04'", "'1899-12-30 11:25:04'", true},
        {"E_TYPE", "'nul' || char(0) || 'x'", nullptr, false},
        {"E_DESCRIPTION", "'ends in NUL' || char(0)", nullptr, false},
        {"E_FUNCTION", "CAST(x'41ff42' AS TEXT)", nullptr, false},
        {"E_FUNCTION", "CAST(x'eda080' AS TEXT)", nullptr, false}, // a surrogate written as UTF-8
        {"E_FUNCTION", "CAST(x'c0af' AS TEXT)", nullptr, false}, // an overlong '/'
        {"E_DESCRIPTION", "CAST(x'e4b8' AS TEXT)", nullptr, false}, // a character cut short
        {"E_TYPE", "x'414243'", nullptr, false},
        {"E_PACKAGE", "x'00ff'", nullptr, false},
        {"E_TYPE", "'TWENTY-FIVE-CHARACTERS-X'", nullptr, false},
        {"E_MARKING", "123", nullptr, true},
        {"E_FUNCTION", "1.5", nullptr, true},
        {"E_DESCRIPTION", "char(1) || char(27) || '[31m' || char(127) || char(11) || char(12)",
            "chr(1) || chr(27) || '[31m' || chr(127) || chr(11) || chr(12)", true},
        {"E_FUNCTION", "char(65535) || char(65534) || char(65279) || '中'",
            "chr(65535) || chr(65534) || chr(65279) || '中'", true},
        {"E_DESCRIPTION", "'<&>''\"' || char(13) || char(10) || char(9)", "E'<&>''\"\\r\\n\\t'", true},
        {"E_FUNCTION", "''", "''", true},
    };
    const QString out = path("out.ktz");
    const auto check = runCli(onCatalogue(location(), {QStringLiteral("check")}));
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    int number = 0;
    for (const Case& c : cases) {
        const char* value = onServer() ? c.postgres : c.sqlite;
        if (!value)
            continue;
        const QString type = QStringLiteral("ODD%1").arg(++number);
        const QString code = QStringLiteral("C%1").arg(number);
        const QString column = QString::fromLatin1(c.column);
        const std::string what = (column + QLatin1Char('=') + QString::fromUtf8(value)).toStdString();
        {
            korvane::testing::SqlShell other(location());
            QStringList names {QStringLiteral("E_TYPE"), QStringLiteral("E_MARKING")};
            QStringList values {
                QLatin1Char('\'') + type + QLatin1Char('\''), QLatin1Char('\'') + code + QLatin1Char('\'')};
            if (const auto at = names.indexOf(column); at >= 0) {
                values[at] = QString::fromUtf8(value);
            } else {
                names << column;
                values << QString::fromUtf8(value);
            }
            other.run(QStringLiteral("%1INSERT INTO Component (%2) VALUES (%3);")
                          .arg(onServer() ? QString() : QStringLiteral("PRAGMA ignore_check_constraints = ON; "),
                              names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
        }
        ASSERT_EQ(korvane::testing::countRows(location()), 3) << what;

        writeAll(out, "the old export");
        const auto exported = runCli(onCatalogue(location(), {QStringLiteral("export"), out}));
        const auto checked = runCli(onCatalogue(location(), {QStringLiteral("check")}));
        if (c.exported) {
            EXPECT_EQ(exported.status, 0) << what << ": " << exported.err.toStdString();
            EXPECT_EQ(checked.status, 0) << what << ": " << checked.out.toStdString();
            FreshCatalogue empty;
            KORVANE_MAKE_CATALOGUE(empty, GetParam());
            const auto imported = runCli(onCatalogue(empty.location(), {QStringLiteral("import"), out}));
            EXPECT_EQ(imported.out.trimmed(), QStringLiteral("导入新数据3条"))
                << what << ": " << imported.err.toStdString();
            EXPECT_EQ(componentRows(empty.location()), componentRows(location())) << what;
        } else {
            EXPECT_EQ(exported.status, 1) << what;
            EXPECT_TRUE(exported.err.contains(out) && exported.err.contains(column)
                        && exported.err.contains(QStringLiteral("（代码 “")))
                << what << ": " << exported.err.toStdString();
            if (column != QLatin1String("E_TYPE")) {
                EXPECT_TRUE(exported.err.contains(type)) << what << ": " << exported.err.toStdString();
            }
            if (column != QLatin1String("E_MARKING")) {
                EXPECT_TRUE(exported.err.contains(code)) << what << ": " << exported.err.toStdString();
            }
            EXPECT_EQ(readAll(out), QByteArray("the old export")) << what;
            EXPECT_EQ(QDir(m_catalogue.folder()).entryList(QDir::Files).filter(QStringLiteral(".ktz")),
                QStringList {QStringLiteral("out.ktz")})
                << what;
            // The engine's own check may find a rule of the table broken too; the value is named.
            EXPECT_EQ(checked.status, 1) << what;
            const QStringList lines = checked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(lines.filter(column).filter(code).size(), 1) << what << ": " << checked.out.toStdString();
        }
        korvane::testing::SqlShell(location())
            .run(QStringLiteral("DELETE FROM Component WHERE E_MARKING = '%1' OR E_TYPE = '%2';").arg(code, type));
        ASSERT_EQ(korvane::testing::countRows(location()), 2) << what;
    }
}

namespace {

// A catalogue file with two plain rows and one that another program stored, for a copy.
QString sourceWith(const FreshCatalogue& folder, const char* name, const QString& insert)
{
    QString file = folder.filePath(QString::fromLatin1(name));
    catalogue::CatalogueDatabase::open(file);
    korvane::testing::SqlShell(file).run(
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_UPDATE) VALUES ('BC847B', '1F', "
                       "'2007-10-17T00:00:00'), ('BAV99', 'A7', NULL); ")
        + insert);
    return file;
}

// A catalogue not made, a file or a server's database without tables, holds no rows.
int rowsOf(const QString& location, const char* table)
{
    if (!db::isServer(location) && !QFile::exists(location))
        return 0;
    auto connection = db::open(location, db::Connection::Mode::OpenExisting);
    if (connection->isEmpty())
        return 0;
    db::Statement count = connection->prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    return count.step() ? int(count.int64(0)) : -1;
}

QString storedBytes(const QString& file, const QString& where)
{
    return korvane::testing::SqlShell(file).run(
        QStringLiteral("SELECT typeof(E_TYPE) || ':' || hex(E_TYPE) FROM Component WHERE %1;").arg(where));
}

} // namespace

// A catalogue file holds a NUL and a blob in a text column, and a copy to a file keeps them as they
// are; bytes that are no UTF-8 text the program can only read changed, so no copy takes them.
TEST(CopyStoredValuesTest, CopyToAFileKeepsWhatAFileHoldsAndRefusesBytesThatAreNoText)
{
    FreshCatalogue folder;
    ASSERT_EQ(folder.make(Engine::SQLite), FreshCatalogue::Outcome::Ready);
    const QString source = sourceWith(folder, "source.mdb",
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('nul' || char(0) || 'x', 'K1'), "
                       "(x'41004243', 'K2');"));
    const QString copy = folder.filePath(QStringLiteral("copy.mdb"));
    const auto copied = runCli({QStringLiteral("copy"), source, copy});
    ASSERT_EQ(copied.status, 0) << copied.err.toStdString();
    for (const char* code : {"K1", "K2"}) {
        const QString where = QStringLiteral("E_MARKING = '%1'").arg(QLatin1String(code));
        EXPECT_EQ(storedBytes(copy, where), storedBytes(source, where)) << code;
    }

    korvane::testing::SqlShell(source).run(
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION) VALUES ('BAS16', 'A6', CAST(x'41ff42' "
                       "AS TEXT));"));
    const QString refusedCopy = folder.filePath(QStringLiteral("refused.mdb"));
    const auto refused = runCli({QStringLiteral("copy"), source, refusedCopy});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("器件 “BAS16”（代码 “A6”）的 E_FUNCTION 列存的不是有效的 UTF-8 文本"))
        && refused.err.contains(source) && refused.err.contains(refusedCopy))
        << refused.err.toStdString();
    EXPECT_EQ(rowsOf(refusedCopy, "Component"), 0);
}

// What PostgreSQL's typed columns cannot hold stops a copy to a server before anything is kept,
// named by its row and column; what they can hold comes back from the server as it went.
TEST(CopyStoredValuesTest, CopyToPostgreSQLRefusesWhatTheServerCannotHold)
{
    struct Case
    {
        const char* insert;
        const char* named; // what the message names: the row and the column
    };
    const Case cases[] = {
        {"INSERT INTO Component (E_TYPE, E_MARKING) VALUES ('nul' || char(0) || 'x', 'K1');",
            "（代码 “K1”）的 E_TYPE 列含有 NUL 字符"},
        {"INSERT INTO Component (E_TYPE, E_MARKING, E_DESCRIPTION) VALUES ('T', 'K2', 'cut' || char(0) || 'here');",
            "器件 “T”（代码 “K2”）的 E_DESCRIPTION 列含有 NUL 字符"},
        {"INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION) VALUES ('T', 'K3', CAST(x'41ff42' AS TEXT));",
            "器件 “T”（代码 “K3”）的 E_FUNCTION 列存的不是有效的 UTF-8 文本"},
        {"INSERT INTO Component (E_TYPE, E_MARKING) VALUES (x'414243', 'K4');",
            "器件 “ABC”（代码 “K4”）的 E_TYPE 列存的是 3 字节的二进制数据"},
        {"INSERT INTO Package (PACKAGE) VALUES (x'534f54');", "封装 “SOT”的 PACKAGE 列存的是 3 字节的二进制数据"},
        {"INSERT INTO Component (E_TYPE, E_MARKING, E_UPDATE) VALUES ('T', 'K6', 'now');",
            "器件 “T”（代码 “K6”）的 E_UPDATE 列存的是“now”，不是日期和时间"},
        {"INSERT INTO Component (E_TYPE, E_MARKING, E_UPDATE) VALUES ('T', 'K7', 2454391);",
            "器件 “T”（代码 “K7”）的 E_UPDATE 列存的是“2454391”，不是日期和时间"},
        {"PRAGMA ignore_check_constraints = ON; INSERT INTO Component (E_TYPE, E_MARKING) VALUES "
         "('TWENTY-ONE-CHARACTERS', 'K8');",
            "（代码 “K8”）的 E_TYPE 列有 21 个字符，而该列最多只能存 20 个字符"},
        // The server keeps microseconds and would round the rest.
        {"INSERT INTO Component (E_TYPE, E_MARKING, E_UPDATE) VALUES ('T', 'K10', '2007-10-17T12:34:56.7891234');",
            "器件 “T”（代码 “K10”）的 E_UPDATE 列存的是“2007-10-17T12:34:56.7891234”，其不足一秒的部分比 "
            "PostgreSQL 能存的微秒更细"},
    };
    for (const Case& c : cases) {
        FreshCatalogue server;
        KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
        const QString source = sourceWith(server, "source.mdb", QString::fromUtf8(c.insert));
        const auto copied = runCli({QStringLiteral("copy"), source, server.location()});
        EXPECT_EQ(copied.status, 1) << c.insert;
        EXPECT_TRUE(copied.err.contains(QString::fromUtf8(c.named)) && copied.err.contains(source)
                    && copied.err.contains(server.databaseName())
                    && copied.err.contains(QStringLiteral("没有复制任何内容")))
            << c.insert << ": " << copied.err.toStdString();
        EXPECT_EQ(rowsOf(server.location(), "Component"), 0) << c.insert;
        EXPECT_EQ(rowsOf(server.location(), "Package"), 0) << c.insert;
    }

    // A fraction of a second, a picture stored as text and a NUL inside a picture go to the server
    // and come back unchanged.
    FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
    const QString source = sourceWith(server, "source.mdb",
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_UPDATE) VALUES ('T', 'K9', "
                       "'2007-10-17 12:34:56.789'), ('T', 'K11', '2007-10-17T12:34:56.1234560'); INSERT INTO Package "
                       "(PACKAGE, IMAGE, OUTLINE) VALUES ('SOT-23', "
                       "'BM as text', x'424d00ff');"));
    const auto there = runCli({QStringLiteral("copy"), source, server.location()});
    ASSERT_EQ(there.status, 0) << there.err.toStdString();
    const QString back = server.filePath(QStringLiteral("back.mdb"));
    const auto again = runCli({QStringLiteral("copy"), server.location(), back});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    korvane::testing::SqlShell shell(back);
    EXPECT_EQ(shell.run(QStringLiteral("SELECT E_UPDATE FROM Component WHERE E_MARKING = 'K9';")),
        QStringLiteral("2007-10-17 12:34:56.789"));
    EXPECT_EQ(shell.run(QStringLiteral("SELECT E_UPDATE FROM Component WHERE E_MARKING = 'K11';")),
        QStringLiteral("2007-10-17 12:34:56.123456"));
    EXPECT_EQ(shell.run(QStringLiteral("SELECT hex(IMAGE) || ' ' || hex(OUTLINE) FROM Package;")),
        QString::fromLatin1(QByteArray("BM as text").toHex().toUpper()) + QStringLiteral(" 424D00FF"));
}

namespace {

// Every value of the Component table as the engine keeps it, in the order of the types: its kind
// (text, bytes or another) and its bytes, whatever they are.
std::vector<QByteArray> storedValues(const QString& location)
{
    auto connection = db::open(location, db::Connection::Mode::ReadOnly);
    const db::TableDef& table = db::componentTable();
    db::Statement read = connection->prepare(
        QStringLiteral("SELECT %1 FROM Component ORDER BY %2")
            .arg(dataset::readableColumns(connection->sql(), table), connection->sql().keyOrder({"E_TYPE"})));
    std::vector<QByteArray> values;
    while (read.step()) {
        for (int c = 0; c < int(table.fields.size()); ++c) {
            if (read.isNull(c)) {
                values.emplace_back("null");
                continue;
            }
            const char* kind = read.holdsText(c) ? "text:" : read.holdsBytes(c) ? "bytes:" : "other:";
            int length = 0;
            const char* bytes = read.utf8(c, &length);
            values.push_back(kind + QByteArray(bytes, length));
        }
    }
    return values;
}

} // namespace

// A copy takes each text as the bytes the source holds: a long one whole, and one that begins with
// a byte-order mark with it; what is not text stays what it is in a copy between files.
TEST(CopyStoredValuesTest, CopyThroughPostgreSQLKeepsTextsByteForByte)
{
    FreshCatalogue server;
    KORVANE_MAKE_CATALOGUE(server, Engine::PostgreSQL);
    const QString source = sourceWith(server, "source.mdb",
        QStringLiteral("INSERT INTO Component (E_TYPE, E_MARKING, E_FUNCTION, E_DESCRIPTION, E_UPDATE) VALUES "
                       "('LONG', 'L1', char(65279) || 'mark first', replace(printf('%.*c', 1835008, 'x'), 'x', "
                       "'ab中' || char(119996) || char(9)), '2007-10-17 12:34:56'), ('NUMBER', 7, 1.5, '', NULL);"));
    const QString file = server.filePath(QStringLiteral("copy.mdb"));
    const QString back = server.filePath(QStringLiteral("back.mdb"));
    for (const auto& [from, to] :
        {std::pair {source, file}, std::pair {source, server.location()}, std::pair {server.location(), back}}) {
        const auto copied = runCli({QStringLiteral("copy"), from, to});
        ASSERT_EQ(copied.status, 0) << copied.err.toStdString();
    }
    const std::vector<QByteArray> original = storedValues(source);
    ASSERT_EQ(original.size(), std::size_t(4 * 6));
    EXPECT_EQ(original[2 * 6 + 3], QByteArray("text:\xEF\xBB\xBFmark first"));
    EXPECT_GT(original[2 * 6 + 4].size(), 17 << 20);
    EXPECT_TRUE(storedValues(file) == original);
    // A server's columns hold text, and its dates and times in its own form.
    for (const QString& location : {server.location(), back}) {
        const std::vector<QByteArray> copy = storedValues(location);
        ASSERT_EQ(copy.size(), original.size()) << location.toStdString();
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (i % 6 == 5 || original[i].startsWith("other:"))
                continue;
            EXPECT_TRUE(copy[i] == original[i]) << location.toStdString() << ": value " << i;
        }
    }
}

// A key another program stored as a blob, with a NUL or with bytes that are no UTF-8: korvane-cli
// search lists the same rows as the window, whether the window answers from its snapshot or asks
// the engine, and both take a blob as its text, as the table view shows it.
TEST(SearchStoredValuesTest, SearchListsRowsWithOddKeysAsTheWindowDoes)
{
    FreshCatalogue folder;
    ASSERT_EQ(folder.make(Engine::SQLite), FreshCatalogue::Outcome::Ready);
    const QString file = folder.location();
    catalogue::CatalogueDatabase::open(file);
    korvane::testing::SqlShell(file).run(QStringLiteral(
        "INSERT INTO Component (E_TYPE, E_MARKING) VALUES (x'414243', 'K1'), ('nul' || char(0) || 'x', 'K2'), "
        "(CAST(x'41ff42' AS TEXT), 'K3'), ('xyz', 'K4'), ('Bx', 'K5'), (123, 'K6'), (NULL, 'K7'), (x'', 'K8');"));
    auto objects = catalogue::CatalogueObjects::open(file, catalogue::Purpose::Read);
    dataset::QueryDataset engine(objects.ADOConnection1->connection(), db::componentTable());
    const auto codes = [](dataset::Dataset& dataset) {
        QStringList listed;
        for (dataset.first(); !dataset.eof(); dataset.next())
            listed << dataset.fieldByName(QStringLiteral("E_MARKING")).asString();
        return listed;
    };
    // With blobs in the column, and then without them, when the engine's LIKE takes the values as
    // they stand.
    const auto compare = [&](const QStringList& all) {
        for (const char* text : {"", "x", "B", "nul", "2", "A"}) {
            const search::Search search = search::componentSearch(db::ComponentColumn::Type, QString::fromUtf8(text));
            dataset::QueryDataset& window = *objects.ADOQuery1;
            window.close();
            window.setSearch(search);
            window.open();
            engine.close();
            engine.setSearch(search);
            engine.open();
            const auto searched = runCli(onCatalogue(file, {QStringLiteral("search"), QStringLiteral("--type"), text}));
            ASSERT_EQ(searched.status, 0) << searched.err.toStdString();
            QStringList printed;
            for (const QString& line : searched.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
                printed << line.section(QLatin1Char('\t'), 1, 1);
            EXPECT_EQ(codes(window), codes(engine)) << text;
            EXPECT_EQ(printed, codes(window)) << text;
            if (*text == '\0') {
                EXPECT_EQ(printed, all);
            }
        }
    };
    compare({"K6", "K3", "K5", "K2", "K4", "K8", "K1"}); // numbers, texts, blobs
    korvane::testing::SqlShell(file).run(QStringLiteral("DELETE FROM Component WHERE typeof(E_TYPE) = 'blob';"));
    compare({"K6", "K3", "K5", "K2", "K4"});
}
