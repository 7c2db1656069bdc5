#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

struct MalformedCase {
    const char* name;
    QByteArray bytes;
    const char* reason; // a part of the message that says what is wrong

    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

QByteArray withRows(const QByteArray& rows)
{
    return twoColumnDocument("<rs:data>\r\n" + rows + "</rs:data>\r\n");
}

QByteArray replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    EXPECT_TRUE(bytes.contains(before)) << before.toStdString();
    return bytes.replace(before, after);
}

QByteArray entityBomb()
{
    QByteArray bomb = "<!DOCTYPE xml [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        bomb += QStringLiteral("<!ENTITY lol%1 \"").arg(i).toUtf8();
        for (int j = 0; j < 10; ++j)
            bomb += i == 1 ? "&lol;" : QStringLiteral("&lol%1;").arg(i - 1).toUtf8();
        bomb += "\">\n";
    }
    return bomb + "]>\n" + withRows("\t<z:row A='&lol9;'/>\r\n");
}

QByteArray deeplyNested()
{
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < 200; ++i) {
        open += "<s:description>";
        close.prepend("</s:description>");
    }
    return document("<s:Schema id='RowsetSchema'>" + open + close + "</s:Schema><rs:data></rs:data>");
}

QByteArray columnsDeclared(int count)
{
    QByteArray schema = "<s:Schema id='RowsetSchema'><s:ElementType name='row'>";
    for (int i = 1; i <= count; ++i)
        schema += QStringLiteral("<s:AttributeType name='a%1' rs:number='%1'/>").arg(i).toUtf8();
    return schema + "</s:ElementType></s:Schema>";
}

// Columns declared tersely and many empty rows: far more cells than such a file can honestly hold.
QByteArray tooManyCells()
{
    return document(columnsDeclared(200) + "<rs:data>" + QByteArray("<z:row/>").repeated(20000) + "</rs:data>");
}

QByteArray tooManyColumnReferences(const QByteArray& component)
{
    QByteArray references;
    for (int i = 1; i <= maxColumns + 1; ++i)
        references += QStringLiteral("<s:attribute type='a%1'/>").arg(i).toUtf8();
    return replaced(component, "<s:extends", references + "<s:extends");
}

QByteArray tooManyAttributes()
{
    QByteArray row = "\t<z:row";
    for (int i = 0; i <= 1024; ++i)
        row += QStringLiteral(" x%1=''").arg(i).toUtf8();
    return withRows(row + "/>\r\n");
}

// A bin.hex column and one row whose value is 0400dead.
QByteArray binHexFile()
{
    Column id;
    id.name = QStringLiteral("ID");
    id.type = QStringLiteral("int");
    Column binary;
    binary.name = QStringLiteral("M05_BIN");
    binary.type = QStringLiteral("bin.hex");
    binary.maxLength = 4;
    return written({ id, binary }, { { text("4"), text("0400dead") } });
}

// Damage done to an exchange file of the Component table, whoever wrote it, and to others.
std::vector<MalformedCase> malformedCases(const QByteArray& component)
{
    const QByteArray utf16 = utf16LeWithMark(component);
    return {
        // not an exchange file at all
        { "empty", "", "empty" },
        { "only white space", " \r\n\t", "not an exchange file" },
        { "binary ADTG", QByteArray("\x01\x00\x00TG!\x00\x01\x02\x03", 10), "binary form (ADTG)" },
        { "binary ADTG right after the first byte", QByteArray("\x01TG!\x05\x00", 6), "ADTG" },
        { "random text", "Some notes about components\r\nBC847B 1F\r\n", "not an exchange file" },
        { "HTML page", "<html><head><title>Parts</title></head><body></body></html>", "not <xml>" },
        { "HTML page with a doctype", "<!DOCTYPE html>\n<html><body></body></html>", "DOCTYPE" },
        { "CSV", "E_TYPE;E_MARKING\r\nBC847B;1F\r\n", "not an exchange file" },
        { "JPEG", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "UTF-8" },
        { "other XML", "<?xml version='1.0'?><catalogue><part/></catalogue>", "not <xml>" },

        // encodings
        { "UTF-16 odd byte count", utf16.left(utf16.size() - 1), "odd number of bytes" },
        { "UTF-16 lone high surrogate", utf16LeWithMark("<xml>").append("\x00\xD8", 2).append(QByteArray("<\0/\0", 4)),
            "surrogate" },
        { "UTF-16 lone low surrogate", QByteArray("\xFF\xFE<\0\x00\xDC", 6), "surrogate" },
        { "UTF-16 big-endian", QByteArray("\xFE\xFF\0<\0x", 6), "big-endian" },
        { "UTF-16 without a mark", QByteArray("<\0x\0m\0l\0", 8), "UTF-16" },
        { "invalid UTF-8", replaced(component, "SOT-23' E_FUNCTION='NPN", "SOT-23' E_FUNCTION='\xC3\x28"),
            "line 35: the text is not valid UTF-8" },
        { "overlong UTF-8", replaced(component, "'BAV99'", "'\xC0\xAF'"), "not valid UTF-8" },
        { "UTF-8 surrogate", replaced(component, "'BAV99'", "'\xED\xA0\x80'"), "not valid UTF-8" },
        { "Latin-1 text", replaced(component, "'BAV99'", "'BAV\xE9'"), "not valid UTF-8" },

        // truncated or unbalanced
        { "truncated in a value", component.left(component.indexOf("BZX84")), "never closed" },
        { "truncated inside a tag", component.left(component.indexOf("E_MARKING='Z2'")), "ends inside the tag" },
        { "truncated before </xml>", component.left(component.size() - 6), "ends inside <xml>" },
        { "truncated inside the end tag", component.chopped(1), "not closed" },
        { "unclosed row tag", withRows("\t<z:row A='1'\r\n</rs:data>\r\n"), "line 12: the tag <z:row> is not closed" },
        { "slash without '>'", withRows("\t<z:row A='1'/ >\r\n"), "'/' not followed by '>'" },
        { "row tag without its end", withRows("\t<z:row A='1'>\r\n"), "where the end of <z:row>" },
        { "mismatched end tag", replaced(component, "</s:Schema>", "</s:ElementType>"),
            "line 33: </s:ElementType> where the end of <s:Schema> of line 5" },
        { "missing closing quote", withRows("\t<z:row A='1/>\r\n\t<z:row A='3'/>\r\n"), "'<' inside the value" },
        { "unquoted value", withRows("\t<z:row A=1/>\r\n"), "not in quotes" },
        { "attribute without value", withRows("\t<z:row A/>\r\n"), "has no value" },
        { "attributes run together", withRows("\t<z:row A='1'B='2'/>\r\n"), "white space expected" },
        { "text between tags", withRows("\tBC847B\r\n"), "text outside any tag" },
        { "content after </xml>", component + "\r\n<xml/>", "content after </xml>" },
        { "unclosed comment", withRows("<!-- a note\r\n"), "comment that is never closed" },
        { "unclosed processing instruction", "<?xml version='1.0'", "never closed" },
        { "CDATA", withRows("<![CDATA[x]]>"), "CDATA" },
        { "elements nested too deeply", deeplyNested(), "nested too deeply" },

        // references and declarations
        { "unknown entity", withRows("\t<z:row A='&foo;'/>\r\n"), "&foo; is not allowed" },
        { "entity names are case-sensitive", withRows("\t<z:row A='&AMP;'/>\r\n"), "&AMP; is not allowed" },
        { "bare ampersand", withRows("\t<z:row A='Tom & Jerry'/>\r\n"), "starts no reference" },
        { "reference without semicolon", withRows("\t<z:row A='&#x41'/>\r\n"), "starts no reference" },
        { "reference without digits", withRows("\t<z:row A='&#x;'/>\r\n"), "has no digits" },
        { "reference with bad digits", withRows("\t<z:row A='&#12a;'/>\r\n"), "malformed" },
        { "reference beyond Unicode", withRows("\t<z:row A='&#x110000;'/>\r\n"), "beyond Unicode" },
        { "huge decimal reference", withRows("\t<z:row A='&#99999999999999999999;'/>\r\n"), "beyond Unicode" },
        { "reference to a surrogate", withRows("\t<z:row A='&#xD800;'/>\r\n"), "surrogate" },
        { "reference to NUL", withRows("\t<z:row A='a&#0;b'/>\r\n"), "&#0; 表示 U+0000，XML 不允许" },
        { "hexadecimal reference to NUL", withRows("\t<z:row B='&#x0000;'/>\r\n"), "&#x0000; 表示 U+0000" },
        { "reference to a control character", withRows("\t<z:row A='&#x1;'/>\r\n"), "&#x1; 表示 U+0001" },
        { "reference to ESC", withRows("\t<z:row A='&#27;'/>\r\n"), "&#27; 表示 U+001B" },
        { "reference to U+FFFE", withRows("\t<z:row A='&#xFFFE;'/>\r\n"), "&#xFFFE; 表示 U+FFFE" },
        { "reference to U+FFFF", withRows("\t<z:row A='&#65535;'/>\r\n"), "&#65535; 表示 U+FFFF" },
        { "reference to NUL in the schema", replaced(component, "name='E_PACKAGE'", "name='E_&#0;'"), "XML 不允许" },
        { "literal NUL in a value", withRows(QByteArray("\t<z:row A='a\0b'/>\r\n", 19)), "line 12: 文本中有 NUL 字符" },
        { "literal NUL in UTF-16 text", utf16LeWithMark(withRows(QByteArray("\t<z:row A='\0'/>\r\n", 17))), "NUL" },
        { "DOCTYPE", "<!DOCTYPE xml SYSTEM 'file:///etc/passwd'>" + component, "DOCTYPE" },
        { "entity bomb", entityBomb(), "DOCTYPE" },
        { "entity declaration", "<!ENTITY x 'y'>" + component, "entity declaration" },
        { "entity declaration inside", replaced(component, "<rs:data>", "<!ENTITY x 'y'><rs:data>"),
            "entity declaration" },

        // schema
        { "missing schema", document("<rs:data>\r\n\t<z:row A='1'/>\r\n</rs:data>\r\n"), "before any s:Schema" },
        { "nothing inside xml", document(""), "no s:Schema" },
        { "empty xml", "<xml/>", "no s:Schema" },
        { "missing data part",
            document("<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                     "<s:AttributeType name='A' rs:number='1'/></s:ElementType></s:Schema>"),
            "no rs:data" },
        { "schema without ElementType", document("<s:Schema id='RowsetSchema'/><rs:data/>"), "no s:ElementType" },
        { "ElementType without columns", document("<s:Schema><s:ElementType name='row'/></s:Schema><rs:data/>"),
            "declares no columns" },
        { "second ElementType", replaced(component, "</s:Schema>", "<s:ElementType name='r2'/></s:Schema>"),
            "second s:ElementType" },
        { "second schema", replaced(component, "<rs:data>", "<s:Schema/><rs:data>"), "second s:Schema" },
        { "second data part", replaced(component, "</xml>", "<rs:data/></xml>"), "second rs:data" },
        { "unknown element in xml", replaced(component, "<rs:data>", "<rs:extra/><rs:data>"),
            "unexpected element <rs:extra>" },
        { "column without a name", replaced(component, "name='E_PACKAGE' ", ""), "without a name" },
        { "two columns of one name", replaced(component, "name='E_PACKAGE'", "name='e_marking'"),
            "two columns have the attribute name" },
        { "two columns of one number", replaced(component, "rs:number='3'", "rs:number='2'"),
            "two columns have rs:number 2" },
        { "one column without a number", replaced(component, "rs:number='3' ", ""), "has no rs:number" },
        { "number not a number", replaced(component, "rs:number='3'", "rs:number='three'"),
            "rs:number='three' is not a whole number" },
        { "number zero", replaced(component, "rs:number='3'", "rs:number='0'"), "not a whole number" },
        { "negative maximum length", replaced(component, "dt:maxLength='20'", "dt:maxLength='-20'"),
            "not a whole number" },
        { "flag neither true nor false", replaced(component, "rs:long='true'", "rs:long='yes'"),
            "neither true nor false" },
        { "attribute given twice", replaced(component, "rs:number='3'", "rs:number='3' RS:NUMBER='3'"),
            "given twice" },
        { "second datatype",
            replaced(component, "<s:datatype dt:type='string' dt:maxLength='20'/>",
                "<s:datatype dt:type='string'/><s:datatype dt:type='int'/>"),
            "second s:datatype" },
        { "reference to no column", replaced(component, "<s:extends", "<s:attribute type='E_NOWHERE'/><s:extends"),
            "refers to the column E_NOWHERE" },
        { "reference without a type", replaced(component, "<s:extends", "<s:attribute/><s:extends"),
            "without a type" },
        { "column referenced twice",
            replaced(component, "<s:extends", "<s:attribute type='E_TYPE'/><s:attribute type='E_type'/><s:extends"),
            "a second time" },

        // rows
        { "column given twice in a row", withRows("\t<z:row A='1' a='2'/>\r\n"), "given twice in one row" },
        { "rs:forcenull naming no column", withRows("\t<rs:insert><z:row A='1' rs:forcenull='B C'/></rs:insert>\r\n"),
            "rs:forcenull names C, which is not a column" },
        { "rs:forcenull twice", withRows("\t<z:row rs:forcenull='A' rs:forcenull='B'/>\r\n"),
            "rs:forcenull is given twice" },
        { "bin.hex not hex", replaced(binHexFile(), "'0400dead'", "'04g0dead'"),
            "line 17: the bin.hex value of M05_BIN holds 'g'" },
        { "bin.hex odd digits", replaced(binHexFile(), "'0400dead'", "'400dead'"), "odd number of digits" },
        { "unknown element in data", withRows("\t<z:row A='1'/>\r\n\t<z:record A='2'/>\r\n"),
            "unexpected element <z:record> inside rs:data" },
        { "row of another namespace", withRows("\t<s:row A='1'/>\r\n"), "unexpected element <s:row>" },
        { "element inside a row", withRows("\t<z:row A='1'><z:row/></z:row>\r\n"), "rows are empty" },
        { "update without original", withRows("\t<rs:update><z:row A='1'/></rs:update>\r\n"),
            "before its rs:original" },
        { "empty update", withRows("\t<rs:update/>\r\n"), "without rs:original" },
        { "two originals",
            withRows("\t<rs:update><rs:original><z:row A='1'/></rs:original><rs:original><z:row "
                     "A='1'/></rs:original></rs:update>\r\n"),
            "second rs:original" },
        { "original of two rows",
            withRows("\t<rs:update><rs:original><z:row A='1'/><z:row A='2'/></rs:original></rs:update>\r\n"),
            "more than one row" },
        { "empty original", withRows("\t<rs:update><rs:original/><z:row A='1'/></rs:update>\r\n"), "holds no row" },
        { "two changed rows",
            withRows(
                "\t<rs:update><rs:original><z:row A='1'/></rs:original><z:row A='2'/><z:row A='3'/></rs:update>\r\n"),
            "more than one changed row" },
        { "insert inside update",
            withRows("\t<rs:update><rs:original><z:row A='1'/></rs:original><rs:insert/></rs:update>\r\n"),
            "inside rs:update" },
        { "something else in an insert block", withRows("\t<rs:insert><rs:delete/></rs:insert>\r\n"),
            "only rows belong" },
        { "more cells than the file can hold", tooManyCells(), "more rows than a file of this size can hold" },
        { "more columns than Access allows", document(columnsDeclared(maxColumns + 1) + "<rs:data/>"),
            "line 5: 文件声明的列超过 255 列" },
        { "more column references than Access allows", tooManyColumnReferences(component), "列超过 255 列" },
        { "a tag of too many attributes", tooManyAttributes(), "<z:row> 的属性超过 1024 个" },
    };
}

class MalformedInput : public ::testing::TestWithParam<MalformedCase> { };

TEST_P(MalformedInput, isRefusedWithItsReason)
{
    const QString error = readError(GetParam().bytes);
    ASSERT_FALSE(error.isEmpty()) << "read without complaint";
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reason))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AdoXml, MalformedInput, ::testing::ValuesIn(malformedCases(ownComponentFile())),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The same damage done to the files ADO wrote.
TEST(MalformedInput, adoFilesDamagedAlikeAreRefusedAlike)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    std::vector<MalformedCase> cases = malformedCases(fixtureBytes("component-table-as-ado-writes-it.xml"));
    const QByteArray batch = fixtureBytes("batch-changes-mixed-types-update-insert-delete.xml");
    cases.push_back({ "bin.hex not hex in the batch file", replaced(batch, "'0400dead'", "'04g0dead'"),
        "line 49: the bin.hex value of M05_BIN holds 'g'" });
    cases.push_back({ "bin.hex odd digits in the batch file", replaced(batch, "'0400dead'", "'400dead'"),
        "odd number of digits" });
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = readError(c.bytes);
        ASSERT_FALSE(error.isEmpty()) << "read without complaint";
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

TEST(MalformedInput, messageSaysWhereInLines)
{
    const QString error = readError(withRows("\t<z:row A='1'/>\r\n\t<z:row A='&bogus;'/>\r\n"));
    EXPECT_TRUE(error.contains(QLatin1String("line 13:"))) << error.toStdString();
    // A lone CR ends a line too, and a literal line break inside a value counts.
    const QString afterBreaks = readError(withRows("\t<z:row A='one\rtwo\nthree'/>\r\n\t<z:row B='&bogus;'/>\r\n"));
    EXPECT_TRUE(afterBreaks.contains(QLatin1String("line 15:"))) << afterBreaks.toStdString();
}

// Inputs that once made the reader crash, hang or misbehave, kept as the fuzzer found them.
// The three crash-* files held a value that began with U+FEFF, which reading dropped.
TEST(FuzzRegressions, everyFileIsReadOrRefused)
{
    const QDir folder(QStringLiteral(KORVANE_EXCHANGE_REGRESSIONS_DIR));
    ASSERT_TRUE(folder.exists()) << folder.path().toStdString();
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files)) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        Recordset read;
        try {
            read = readRecordset(bytes);
        } catch (const korvane::Error& error) {
            EXPECT_FALSE(error.message().isEmpty());
            continue;
        }
        // What is read comes back unchanged once written again, as the fuzzer demands.
        const Recordset again = readRecordset(written(read.columns, read.rows));
        EXPECT_EQ(again.columns.size(), read.columns.size());
        EXPECT_TRUE(again.rows == read.rows);
    }
}

} // namespace
