/*
 * Checks that captured ADO files, the component table the project writes itself and its sample are
 * read into the right columns and rows. A table of cases holds the attributes, types and rows
 * expected of the captured files; expectRecordset sets a reading against one case, and the same
 * content is tried again with a UTF-8 mark, as UTF-16LE and with double quotes. The tests on the
 * project's own files borrow the component case, so they need no captured files. The rest covers
 * column details, errors that name their file and shortened copies.
 */
#include "TestSupport.h"

#include <QStringList>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

using Rows = std::vector<std::vector<Value>>;

struct FixtureCase
{
    const char* file;
    QStringList attributes; // in column order
    QStringList types;
    Rows rows; // as the user saw the recordset: pending changes applied

    // GoogleTest finds this through the argument's type and shows the file's name for a parameter;
    // without it, the struct would be printed as raw bytes.
    friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }
};

const char* const korean = "\xED\x95\x9C\xEA\xB8\x80"; // the two Hangul syllables of the captured files

Value batchText(int row, int phase)
{
    // batchText(3, 2) gives r3_p2_, the two syllables, an underscore and then characters XML
    // reserves, which are expected back as themselves and not as references.
    return QStringLiteral("r%1_p%2_%3_<&'>").arg(row).arg(phase).arg(QString::fromUtf8(korean));
}

// The values of literal-tab-cr-lf-quotes-in-text-and-memo.xml, built the way its generator built them.
QString escapesPart(int row, int phase)
{
    // The lone CR and the lone LF are expected unchanged. A reader that applied XML's line-end
    // rule, which turns CR into LF, would fail here.
    return QStringLiteral("row=%1|phase=%2|\"dq\"|'sq'|<&>|tab\tcr\rlf\nend").arg(row).arg(phase);
}
QString widePart(int row, int phase)
{
    return escapesPart(row, phase) + QString::fromUtf8("|wide=\xED\x95\x9C\xEA\xB8\x80_\xEA\xB0\x92_\xE2\x82\xAC");
}
QString memo(int row, int phase)
{
    QString text;
    // Each part is 53 characters plus a tail of 9, or of 10 from part 10 on, so memo(1, 1) comes
    // to 954 + 81 + 90 = 1,125 characters.
    for (int part = 1; part <= 18; ++part)
        text += widePart(row, phase) + QStringLiteral("|part=%1\r\n").arg(part);
    return text;
}
std::vector<Value> escapesRow(int row, int phase)
{
    // In the order ID, TXT_VAR, TXT_WIDE, TXT_LONG. Each text contains the one before it, so a
    // failure that starts at TXT_WIDE points to the wide characters.
    return {QString::number(row), escapesPart(row, phase), widePart(row, phase), memo(row, phase)};
}

const std::vector<FixtureCase>& fixtureCases()
{
    // Built on the first call and kept, so references to its entries stay valid. Values are held
    // as text whatever the column's type, a boolean as True or False, and null is a different
    // value from empty text. The order matters: componentCase() takes the second entry by its
    // index.
    static const std::vector<FixtureCase> cases {
        {"batch-changes-mixed-types-update-insert-delete.xml",
            {"ID", "M01_TEXT", "M02_INT", "M03_NUM", "M04_TS", "M05_BIN", "M06_BOOL"},
            {"int", "string", "int", "number", "dateTime", "bin.hex", "boolean"},
            {
                // rs:update rows: the original with the changed columns laid over it
                {text("1"), batchText(1, 1), text("100"), text("1001.1234"), text("2001-02-02T01:03:00"),
                    text("0101dead"), text("False")},
                {text("3"), batchText(3, 2), text("300"), text("3002.1234"), text("2003-04-04T03:09:00"),
                    text("0302dead"), text("False")},
                {text("4"), batchText(4, 0), text("400"), text("4000.1234"), text("2004-05-05T04:12:00"),
                    text("0400dead"), text("True")},
                {text("6"), batchText(6, 0), text("600"), text("6000.1234"), text("2006-07-07T06:18:00"), null,
                    text("True")},
                // rs:insert, the first with rs:forcenull; the rows of rs:delete (2 and 5) are gone
                {text("7"), null, text("703"), text("7003.1234"), text("2007-11-11T10:21:21"), text("0703dead"),
                    text("True")},
                {text("8"), batchText(8, 4), text("804"), text("8004.1234"), text("2008-01-13T12:24:28"),
                    text("0804dead"), text("True")},
            }},
        {"component-table-as-ado-writes-it.xml",
            {"E_TYPE", "E_MARKING", "E_PACKAGE", "E_FUNCTION", "E_DESCRIPTION", "E_UPDATE"},
            {"string", "string", "string", "string", "string", "dateTime"}, componentRows()},
        {"fabricated-int-bool-currency-double-date-pending-inserts.xml", {"ID", "FLAG", "AMOUNT", "RATIO", "WHEN_AT"},
            {"int", "boolean", "number", "float", "dateTime"},
            {
                {text("1"), text("True"), text("1234.56"), text("3.1415899999999999"), text("2001-02-03T04:05:06")},
                {text("-2"), text("False"), text("-7.89"), text("-0.25"), text("1999-12-31T23:59:58")},
            }},
        {"literal-tab-cr-lf-quotes-in-text-and-memo.xml", {"ID", "TXT_VAR", "TXT_WIDE", "TXT_LONG"},
            {"int", "string", "string", "string"}, {escapesRow(1, 1), {text("3"), null, null, null}, escapesRow(4, 2)}},
        {"non-ascii-wide-text-utf8.xml", {"ID", "WORD", "TAIL"}, {"int", "string", "string"},
            {
                {text("1"), text("\xEA\xB0\x80"), text("\xEA\xB0\x81")},
                {text("2"), text(korean), text("\xEB\xA7\x88\xEC\xA7\x80\xEB\xA7\x89")},
                {text("3"), text("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"), text("\xEB\x81\x9D\xEA\xB0\x92")},
            }},
        {"reserved-xml-chars-and-empty-string.xml", {"ID", "NAME", "NOTE"}, {"int", "string", "string"},
            {
                {text("1"), text("alpha"), text("plain ascii")},
                {text("2"), text("reserved"), text("Joe's Garage & <xml>")},
                {text("3"), text("empty"), text("")},
            }},
        {"wide-text-nulls-in-update-insert-delete.xml", {"ID", "VALUE_FIELD"}, {"int", "string"},
            // the changed row forces the original's empty text to null; row 2 is deleted
            {{text("1"), null}, {text("3"), null}, {text("4"), null}}},
    };
    return cases;
}

void expectRecordset(const Recordset& read, const FixtureCase& expected)
{
    // Fatal, since the loop indexes the expected lists by the columns read. It leaves just this
    // function; the caller goes on.
    ASSERT_EQ(read.columns.size(), size_t(expected.attributes.size()));
    for (size_t i = 0; i < read.columns.size(); ++i) {
        EXPECT_EQ(read.columns[i].attribute, expected.attributes[qsizetype(i)]);
        // One list serves both fields: in these cases a column's name is the same as its
        // attribute.
        EXPECT_EQ(read.columns[i].name, expected.attributes[qsizetype(i)]);
        EXPECT_EQ(read.columns[i].type, expected.types[qsizetype(i)]);
        EXPECT_EQ(read.columns[i].number, int(i + 1));
    }
    ASSERT_EQ(read.rows.size(), expected.rows.size());
    for (size_t r = 0; r < read.rows.size(); ++r) {
        // Each expected row must have one value per column: only the size of the row read is
        // checked before both are indexed.
        ASSERT_EQ(read.rows[r].size(), read.columns.size()) << "row " << r;
        for (size_t c = 0; c < read.columns.size(); ++c)
            EXPECT_EQ(read.rows[r][c], expected.rows[r][c])
                << "row " << r << ", column " << read.columns[c].attribute.toStdString();
    }
}

// A file saved through a stream comes as UTF-16LE; files re-saved by other tools may carry a
// byte-order mark or double quotes.
void expectInEveryEncodingAndQuoting(const QByteArray& utf8, const FixtureCase& expected)
{
    {
        SCOPED_TRACE("UTF-8 with a byte-order mark");
        expectRecordset(readRecordset("\xEF\xBB\xBF" + utf8), expected);
    }
    {
        SCOPED_TRACE("UTF-16LE");
        expectRecordset(readRecordset(utf16LeWithMark(utf8)), expected);
    }
    // Single quotes delimit the values, and the swap turns each into a double one. A raw double
    // quote inside a value would then end it early. The two checks above leave quotes alone, so
    // they run before this stop.
    ASSERT_FALSE(utf8.contains('"')) << "a raw double quote would not survive the swap";
    {
        SCOPED_TRACE("double quotes");
        QByteArray doubleQuoted = utf8;
        doubleQuoted.replace('\'', '"');
        expectRecordset(readRecordset(doubleQuoted), expected);
    }
}

const FixtureCase& componentCase()
{
    // Index 1 is the second entry of the table; moving entries there would hand another file's
    // rows to the tests on the project's own files.
    return fixtureCases()[1];
}

class FixtureReading : public ::testing::TestWithParam<FixtureCase>
{
protected:
    void SetUp() override { KORVANE_NEED_FIXTURES("ado-xml"); }
};

TEST_P(FixtureReading, givesTheRecordsetItsUserSaw)
{
    expectRecordset(readRecordsetFile(fixturePath(GetParam().file)), GetParam());
}

TEST_P(FixtureReading, givesTheSameRecordsetInEveryEncodingAndQuoting)
{
    expectInEveryEncodingAndQuoting(fixtureBytes(GetParam().file), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    AdoXml, FixtureReading, ::testing::ValuesIn(fixtureCases()), [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // GoogleTest takes letters, digits and underscores in a parameter's name and wants each
        // name once. Thus non-ascii-wide-text-utf8.xml becomes non_ascii_wide_text_utf8, and file
        // names must differ before their first dot.
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& c : name) {
            if (c == '-')
                c = '_';
        }
        return name;
    });

// The same readings on files of the project's own making, which every clone has.
TEST(OwnFiles, writtenComponentTableGivesItsRowsInEveryEncodingAndQuoting)
{
    const QByteArray own = ownComponentFile();
    // The bytes as written are read here because the next call tries altered copies only.
    expectRecordset(readRecordset(own), componentCase());
    expectInEveryEncodingAndQuoting(own, componentCase());
}

TEST(OwnFiles, sampleGivesTheRowsOfItsTable)
{
    QFile tsv(QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv"));
    // Text mode turns CR LF into LF, so taking one character off a line removes the whole line
    // break.
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    tsv.readLine();
    // A copy keeps the attributes and types of the component case, while its file name and rows
    // are replaced without touching the shared table.
    FixtureCase sample = componentCase();
    sample.file = "sample.ktz";
    sample.rows.clear();
    while (!tsv.atEnd()) {
        std::vector<Value> row;
        // The last line needs its line break too, or chopped(1) would take a character of its last
        // field. An empty field becomes empty text, not null.
        for (const QString& field : QString::fromUtf8(tsv.readLine()).chopped(1).split(QLatin1Char('\t')))
            row.emplace_back(field);
        // Fills the sixth column, E_UPDATE; the fields of the line have to supply the five before
        // it.
        row.emplace_back(null);
        sample.rows.push_back(row);
    }
    ASSERT_GT(sample.rows.size(), 100u);
    const Recordset read = readRecordsetFile(samplePath());
    expectRecordset(read, sample);
    EXPECT_TRUE(read.columns == componentColumns());
}

void expectComponentColumns(const Recordset& read)
{
    ASSERT_EQ(read.columns.size(), 6u);
    const std::vector<Column> expected = componentColumns();
    // Compared field by field, so that a failure names the field that differs; the comparison of
    // the whole after the loop catches what this list leaves out.
    for (size_t i = 0; i < expected.size(); ++i) {
        const Column& c = read.columns[i];
        const Column& e = expected[i];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.attribute, e.attribute);
        EXPECT_EQ(c.number, e.number);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.dbType, e.dbType);
        EXPECT_EQ(c.maxLength, e.maxLength);
        EXPECT_EQ(c.isLong, e.isLong);
        EXPECT_EQ(c.fixedLength, e.fixedLength);
        EXPECT_EQ(c.nullable, e.nullable);
        EXPECT_EQ(c.precision, e.precision);
        EXPECT_EQ(c.scale, e.scale);
        EXPECT_EQ(c.baseTable, e.baseTable);
        EXPECT_EQ(c.baseColumn, e.baseColumn);
    }
    EXPECT_TRUE(read.columns == expected);
}

TEST(FixtureColumns, componentTableIsDescribedAsComponentColumns)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    expectComponentColumns(readRecordsetFile(fixturePath("component-table-as-ado-writes-it.xml")));
}

TEST(OwnFiles, writtenComponentTableIsDescribedAsComponentColumns)
{
    expectComponentColumns(readRecordset(ownComponentFile()));
}

TEST(FixtureColumns, dataTypeDetailsAreRead)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    const Recordset read = readRecordsetFile(fixturePath("batch-changes-mixed-types-update-insert-delete.xml"));
    ASSERT_EQ(read.columns.size(), 7u);
    // Indexes follow the case table from 0: 0 is ID, 1 M01_TEXT, 3 M03_NUM, 4 M04_TS and 5
    // M05_BIN.
    const Column& id = read.columns[0];
    EXPECT_FALSE(id.nullable) << "rs:maybenull='false' without rs:nullable";
    EXPECT_EQ(id.maxLength, 4);
    EXPECT_TRUE(id.fixedLength);
    EXPECT_EQ(id.precision, 0);
    EXPECT_EQ(id.scale, -1);
    EXPECT_TRUE(read.columns[1].nullable) << "rs:nullable='true' wins over rs:maybenull='false'";
    EXPECT_FALSE(read.columns[1].fixedLength);
    const Column& numeric = read.columns[3];
    EXPECT_EQ(numeric.dbType, QStringLiteral("numeric"));
    EXPECT_EQ(numeric.scale, 4);
    EXPECT_EQ(numeric.precision, 18);
    EXPECT_EQ(numeric.maxLength, 19);
    EXPECT_EQ(read.columns[4].dbType, QStringLiteral("timestamp"));
    EXPECT_TRUE(read.columns[5].baseTable.isEmpty());

    const Recordset memo = readRecordsetFile(fixturePath("literal-tab-cr-lf-quotes-in-text-and-memo.xml"));
    EXPECT_EQ(memo.columns[1].dbType, QStringLiteral("str"));
    // Both columns have the type string in the case table, so isLong is what marks TXT_LONG as the
    // long one.
    EXPECT_FALSE(memo.columns[2].isLong);
    EXPECT_TRUE(memo.columns[3].isLong);
    EXPECT_EQ(memo.columns[3].maxLength, 4000);
}

TEST(ExchangeFiles, missingFileIsAnErrorNamingIt)
{
    try {
        readRecordsetFile(QStringLiteral(KORVANE_SOURCE_DIR "/samples/no-such-file.xml"));
        // FAIL() records the failure and returns without throwing, so the catch below does not
        // take it for the expected error.
        FAIL() << "read a file that does not exist";
    } catch (const korvane::Error& error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("no-such-file.xml"))) << error.message().toStdString();
    }
}

TEST(ExchangeFiles, errorInAFileNamesTheFileAndLine)
{
    // An existing file of text, so the refusal comes from its content and not from a missing file.
    const QString path = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample-components.tsv");
    try {
        readRecordsetFile(path);
        FAIL() << "read a table of text as an exchange file";
    } catch (const korvane::Error& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("文件 %1 ").arg(path))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("不是交换文件"))) << error.message().toStdString();
    }
}

void expectEveryTruncationRefused(const char* name, const QByteArray& whole)
{
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const QString error = readError(whole.left(length));
        if (error.isEmpty()) {
            ADD_FAILURE() << name << " cut to " << length << " bytes was read";
            // One report is enough; a reader that accepts one cut may accept thousands.
            break;
        }
    }
    // The whole has to be read, or a reader that refuses everything would pass the loop.
    EXPECT_TRUE(readError(whole).isEmpty()) << readError(whole).toStdString();
}

// Every shortened copy of a real file is damaged and must be refused, never read in part.
TEST(FixtureFiles, everyTruncationIsRefused)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    for (const char* file :
        {"component-table-as-ado-writes-it.xml", "batch-changes-mixed-types-update-insert-delete.xml"})
        expectEveryTruncationRefused(file, fixtureBytes(file));
}

TEST(OwnFiles, everyTruncationIsRefused)
{
    expectEveryTruncationRefused("the written component table", ownComponentFile());
}

} // namespace
