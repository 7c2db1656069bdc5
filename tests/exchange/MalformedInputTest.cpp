/*
 * Checks that damaged exchange files are refused with a message naming the fault, and that inputs
 * kept from fuzzing are either refused or come back unchanged after being written and read again.
 * The small builders at the top make a whole document or do one piece of damage to a good one;
 * malformedCases() collects the results, each paired with a part of the expected message. That
 * table runs twice: on the file from ownComponentFile() as one parameterized test per case, then
 * on an ADO fixture in a single loop. Both runs go through readError(), whose empty result means
 * the bytes were read without complaint.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

// One damaged input and what its refusal must say. The name labels failures and also supplies the
// name of the parameterized test, so two cases must not differ in punctuation alone.
struct MalformedCase
{
    // A bare pointer, so it has to point to a string literal or to something else that outlives
    // the case.
    const char* name;
    QByteArray bytes;
    // UTF-8, matched as a substring: a case may include a line number, as the one for invalid
    // UTF-8 does, or leave it out.
    const char* reason; // a part of the message that says what is wrong

    // GoogleTest finds this by argument-dependent lookup. Without it a failing case would be
    // printed as a dump of the raw bytes of the struct.
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

QByteArray withRows(const QByteArray& rows)
{
    return twoColumnDocument("<rs:data>\r\n" + rows + "</rs:data>\r\n");
}

// Swaps every occurrence, not just the first, so the pattern must be specific enough to hit only
// the intended place. It works on its own copy, which leaves the caller's document whole for the
// next case.
QByteArray replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    // A pattern that does not occur would hand back an undamaged file, and the case would then
    // fail far from the cause. The check reports this but does not stop the function.
    EXPECT_TRUE(bytes.contains(before)) << before.toStdString();
    return bytes.replace(before, after);
}

// Nine entities stacked on lol, each made of ten of the level below: lol1 holds 10 times lol, lol2
// 100 times and lol9 10^9 times, about 3 GB of text from a tiny file. The expected message names
// the DOCTYPE, not the entity reference in the row.
QByteArray entityBomb()
{
    QByteArray bomb = "<!DOCTYPE xml [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        bomb += QStringLiteral("<!ENTITY lol%1 \"").arg(i).toUtf8();
        // The lowest entity has no number, so level 1 needs its own spelling; from level 2 on,
        // level i refers to level i - 1.
        for (int j = 0; j < 10; ++j)
            bomb += i == 1 ? "&lol;" : QStringLiteral("&lol%1;").arg(i - 1).toUtf8();
        bomb += "\">\n";
    }
    return bomb + "]>\n" + withRows("\t<z:row A='&lol9;'/>\r\n");
}

// All 200 elements are closed again, so no unbalanced tag can be blamed. The schema also lacks an
// s:ElementType, and the case holds only if the depth is reported ahead of that.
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

// Gives the schema part alone; the caller adds the data part. Both marks in the pattern take the
// same number, so column 3 is named a3 and numbered 3, and no name or number occurs twice.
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
    // 200 columns by 20,000 rows make 4,000,000 cells, while an empty row takes 8 bytes, 160,000
    // for all of them. The 200 columns stay under the limit of 255, so the column count cannot be
    // what is refused.
    return document(columnsDeclared(200) + "<rs:data>" + QByteArray("<z:row/>").repeated(20000) + "</rs:data>");
}

// Inserts 256 references, one more than the 255 named in the expected message. Their names follow
// columnsDeclared() and not the columns of the component file, so the limit has to be reported
// ahead of any unknown name.
QByteArray tooManyColumnReferences(const QByteArray& component)
{
    QByteArray references;
    for (int i = 1; i <= maxColumns + 1; ++i)
        references += QStringLiteral("<s:attribute type='a%1'/>").arg(i).toUtf8();
    return replaced(component, "<s:extends", references + "<s:extends");
}

// Counting from x0 to x1024 gives 1025 attributes, one over the limit of 1024. They all have
// different names, so the row cannot be refused for a repeated attribute instead.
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
    // The eight digits of 0400dead are four bytes, so the undamaged value fills the column
    // exactly.
    binary.maxLength = 4;
    // The cases search for the value together with its single quotes, so they depend on the writer
    // quoting values that way.
    return written({id, binary}, {{text("4"), text("0400dead")}});
}

// Damage done to an exchange file of the Component table, whoever wrote it, and to others.
std::vector<MalformedCase> malformedCases(const QByteArray& component)
{
    // Converted once; the case with the odd byte count drops the last byte, which leaves half of a
    // two-byte unit at the end.
    const QByteArray utf16 = utf16LeWithMark(component);
    return {
        // not an exchange file at all
        {"empty", "", "交换文件是空的"},
        {"only white space", " \r\n\t", "不是交换文件"},
        {"binary ADTG", QByteArray("\x01\x00\x00TG!\x00\x01\x02\x03", 10), "二进制格式（ADTG）"},
        {"binary ADTG right after the first byte", QByteArray("\x01TG!\x05\x00", 6), "ADTG"},
        {"random text", "Some notes about components\r\nBC847B 1F\r\n", "不是交换文件"},
        {"HTML page", "<html><head><title>Parts</title></head><body></body></html>", "不是 <xml>"},
        {"HTML page with a doctype", "<!DOCTYPE html>\n<html><body></body></html>", "DOCTYPE"},
        {"CSV", "E_TYPE;E_MARKING\r\nBC847B;1F\r\n", "不是交换文件"},
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "不是有效的 UTF-8"},
        {"other XML", "<?xml version='1.0'?><catalogue><part/></catalogue>", "不是 <xml>"},

        // encodings
        {"UTF-16 odd byte count", utf16.left(utf16.size() - 1), "字节数却是奇数"},
        {"UTF-16 lone high surrogate", utf16LeWithMark("<xml>").append("\x00\xD8", 2).append(QByteArray("<\0/\0", 4)),
            "残缺的代理对"},
        {"UTF-16 lone low surrogate", QByteArray("\xFF\xFE<\0\x00\xDC", 6), "残缺的代理对"},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF\0<\0x", 6), "大端序"},
        {"UTF-16 without a mark", QByteArray("<\0x\0m\0l\0", 8), "没有字节顺序标记"},
        {"invalid UTF-8", replaced(component, "SOT-23' E_FUNCTION='NPN", "SOT-23' E_FUNCTION='\xC3\x28"),
            "第 35 行：文本不是有效的 UTF-8"},
        {"overlong UTF-8", replaced(component, "'BAV99'", "'\xC0\xAF'"), "不是有效的 UTF-8"},
        {"UTF-8 surrogate", replaced(component, "'BAV99'", "'\xED\xA0\x80'"), "不是有效的 UTF-8"},
        {"Latin-1 text", replaced(component, "'BAV99'", "'BAV\xE9'"), "不是有效的 UTF-8"},

        // truncated or unbalanced
        {"truncated in a value", component.left(component.indexOf("BZX84")), "的值缺少结束引号"},
        {"truncated inside a tag", component.left(component.indexOf("E_MARKING='Z2'")),
            "文件在标签 <z:row> 之内就结束了"},
        {"truncated before </xml>", component.left(component.size() - 6), "文件在第 1 行开始的 <xml> 之内就结束了"},
        {"truncated inside the end tag", component.chopped(1), "结束标签 </xml> 缺少闭合的“>”"},
        {"unclosed row tag", withRows("\t<z:row A='1'\r\n</rs:data>\r\n"), "第 12 行：标签 <z:row> 没有闭合"},
        {"slash without '>'", withRows("\t<z:row A='1'/ >\r\n"), "标签 <z:row> 中的“/”后面不是“>”"},
        {"row tag without its end", withRows("\t<z:row A='1'>\r\n"), "应结束第 12 行开始的 <z:row>"},
        {"mismatched end tag", replaced(component, "</s:Schema>", "</s:ElementType>"),
            "第 33 行：应结束第 5 行开始的 <s:Schema>，却遇到 </s:ElementType>"},
        {"missing closing quote", withRows("\t<z:row A='1/>\r\n\t<z:row A='3'/>\r\n"), "属性 A 的值中有“<”"},
        {"unquoted value", withRows("\t<z:row A=1/>\r\n"), "属性 A 的值没有用引号括起来"},
        {"attribute without value", withRows("\t<z:row A/>\r\n"), "<z:row> 的属性 A 没有值"},
        {"attributes run together", withRows("\t<z:row A='1'B='2'/>\r\n"), "<z:row> 的属性之间应有空白"},
        {"text between tags", withRows("\tBC847B\r\n"), "标签之外有文本"},
        {"content after </xml>", component + "\r\n<xml/>", "</xml> 之后还有内容"},
        {"unclosed comment", withRows("<!-- a note\r\n"), "注释没有结束"},
        {"unclosed processing instruction", "<?xml version='1.0'", "处理指令没有结束"},
        {"CDATA", withRows("<![CDATA[x]]>"), "CDATA"},
        {"elements nested too deeply", deeplyNested(), "元素嵌套太深"},

        // references and declarations
        {"unknown entity", withRows("\t<z:row A='&foo;'/>\r\n"), "不允许实体引用 &foo;"},
        {"entity names are case-sensitive", withRows("\t<z:row A='&AMP;'/>\r\n"), "不允许实体引用 &AMP;"},
        {"bare ampersand", withRows("\t<z:row A='Tom & Jerry'/>\r\n"), "A 的值中的“&”不是引用的开头"},
        {"reference without semicolon", withRows("\t<z:row A='&#x41'/>\r\n"), "A 的值中的“&”不是引用的开头"},
        {"reference without digits", withRows("\t<z:row A='&#x;'/>\r\n"), "字符引用 &#x; 没有数字"},
        {"reference with bad digits", withRows("\t<z:row A='&#12a;'/>\r\n"), "字符引用 &#12a; 格式错误"},
        {"reference beyond Unicode", withRows("\t<z:row A='&#x110000;'/>\r\n"),
            "字符引用 &#x110000; 超出了 Unicode 的范围"},
        {"huge decimal reference", withRows("\t<z:row A='&#99999999999999999999;'/>\r\n"), "超出了 Unicode 的范围"},
        {"reference to a surrogate", withRows("\t<z:row A='&#xD800;'/>\r\n"), "字符引用 &#xD800; 表示代理项"},
        {"reference to NUL", withRows("\t<z:row A='a&#0;b'/>\r\n"), "&#0; 表示 U+0000，XML 不允许"},
        {"hexadecimal reference to NUL", withRows("\t<z:row B='&#x0000;'/>\r\n"), "&#x0000; 表示 U+0000"},
        {"reference to a control character", withRows("\t<z:row A='&#x1;'/>\r\n"), "&#x1; 表示 U+0001"},
        {"reference to ESC", withRows("\t<z:row A='&#27;'/>\r\n"), "&#27; 表示 U+001B"},
        {"reference to U+FFFE", withRows("\t<z:row A='&#xFFFE;'/>\r\n"), "&#xFFFE; 表示 U+FFFE"},
        {"reference to U+FFFF", withRows("\t<z:row A='&#65535;'/>\r\n"), "&#65535; 表示 U+FFFF"},
        {"reference to NUL in the schema", replaced(component, "name='E_PACKAGE'", "name='E_&#0;'"), "XML 不允许"},
        {"literal NUL in a value", withRows(QByteArray("\t<z:row A='a\0b'/>\r\n", 19)), "第 12 行：文本中有 NUL 字符"},
        {"literal NUL in UTF-16 text", utf16LeWithMark(withRows(QByteArray("\t<z:row A='\0'/>\r\n", 17))), "NUL"},
        {"DOCTYPE", "<!DOCTYPE xml SYSTEM 'file:///etc/passwd'>" + component, "DOCTYPE"},
        {"entity bomb", entityBomb(), "DOCTYPE"},
        {"entity declaration", "<!ENTITY x 'y'>" + component, "有实体声明（<!ENTITY）"},
        {"entity declaration inside", replaced(component, "<rs:data>", "<!ENTITY x 'y'><rs:data>"),
            "有实体声明（<!ENTITY）"},

        // schema
        {"missing schema", document("<rs:data>\r\n\t<z:row A='1'/>\r\n</rs:data>\r\n"),
            "rs:data 出现在描述各列的 s:Schema 之前"},
        {"nothing inside xml", document(""), "没有描述各列的 s:Schema"},
        {"empty xml", "<xml/>", "没有描述各列的 s:Schema"},
        {"missing data part",
            document("<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                     "<s:AttributeType name='A' rs:number='1'/></s:ElementType></s:Schema>"),
            "没有数据部分 rs:data"},
        {"schema without ElementType", document("<s:Schema id='RowsetSchema'/><rs:data/>"),
            "没有描述各行的 s:ElementType"},
        {"ElementType without columns", document("<s:Schema><s:ElementType name='row'/></s:Schema><rs:data/>"),
            "s:ElementType 没有声明任何列"},
        {"second ElementType", replaced(component, "</s:Schema>", "<s:ElementType name='r2'/></s:Schema>"),
            "第二个 s:ElementType"},
        {"second schema", replaced(component, "<rs:data>", "<s:Schema/><rs:data>"), "第二个 s:Schema"},
        {"second data part", replaced(component, "</xml>", "<rs:data/></xml>"), "第二个 rs:data"},
        {"unknown element in xml", replaced(component, "<rs:data>", "<rs:extra/><rs:data>"),
            "<xml> 中有不应有的元素 <rs:extra>"},
        {"column without a name", replaced(component, "name='E_PACKAGE' ", ""), "s:AttributeType 没有 name"},
        {"two columns of one name", replaced(component, "name='E_PACKAGE'", "name='e_marking'"), "有两列的属性名都是"},
        {"two columns of one number", replaced(component, "rs:number='3'", "rs:number='2'"),
            "有两列的 rs:number 都是 2"},
        {"one column without a number", replaced(component, "rs:number='3' ", ""), "列 E_PACKAGE 没有 rs:number"},
        {"number not a number", replaced(component, "rs:number='3'", "rs:number='three'"),
            "rs:number='three' 不是 1 到 1000000 之间的整数"},
        {"number zero", replaced(component, "rs:number='3'", "rs:number='0'"),
            "rs:number='0' 不是 1 到 1000000 之间的整数"},
        {"negative maximum length", replaced(component, "dt:maxLength='20'", "dt:maxLength='-20'"),
            "dt:maxLength='-20' 不是 0 到"},
        {"flag neither true nor false", replaced(component, "rs:long='true'", "rs:long='yes'"),
            "rs:long='yes' 既不是 true 也不是 false"},
        {"attribute given twice", replaced(component, "rs:number='3'", "rs:number='3' RS:NUMBER='3'"),
            "RS:NUMBER 出现了两次"},
        {"second datatype",
            replaced(component, "<s:datatype dt:type='string' dt:maxLength='20'/>",
                "<s:datatype dt:type='string'/><s:datatype dt:type='int'/>"),
            "同一列有第二个 s:datatype"},
        {"reference to no column", replaced(component, "<s:extends", "<s:attribute type='E_NOWHERE'/><s:extends"),
            "s:attribute 引用了列 E_NOWHERE，但没有"},
        {"reference without a type", replaced(component, "<s:extends", "<s:attribute/><s:extends"),
            "s:attribute 没有指明其列的 type"},
        {"column referenced twice",
            replaced(component, "<s:extends", "<s:attribute type='E_TYPE'/><s:attribute type='E_type'/><s:extends"),
            "再次引用了列 E_type"},

        // rows
        {"column given twice in a row", withRows("\t<z:row A='1' a='2'/>\r\n"), "列 a 在同一行中出现了两次"},
        {"rs:forcenull naming no column", withRows("\t<rs:insert><z:row A='1' rs:forcenull='B C'/></rs:insert>\r\n"),
            "rs:forcenull 中的 C 不是任何一列的名字"},
        {"rs:forcenull twice", withRows("\t<z:row rs:forcenull='A' rs:forcenull='B'/>\r\n"), "rs:forcenull 出现了两次"},
        {"bin.hex not hex", replaced(binHexFile(), "'0400dead'", "'04g0dead'"),
            "第 17 行：M05_BIN 的 bin.hex 值中有“g”"},
        {"bin.hex odd digits", replaced(binHexFile(), "'0400dead'", "'400dead'"), "的 bin.hex 值有奇数个数字"},
        {"unknown element in data", withRows("\t<z:row A='1'/>\r\n\t<z:record A='2'/>\r\n"),
            "rs:data 中有不应有的元素 <z:record>"},
        {"row of another namespace", withRows("\t<s:row A='1'/>\r\n"), "不应有的元素 <s:row>"},
        {"element inside a row", withRows("\t<z:row A='1'><z:row/></z:row>\r\n"), "而行应当是空元素"},
        {"update without original", withRows("\t<rs:update><z:row A='1'/></rs:update>\r\n"),
            "修改后的行出现在它的 rs:original 之前"},
        {"empty update", withRows("\t<rs:update/>\r\n"), "rs:update 中没有 rs:original"},
        {"two originals",
            withRows("\t<rs:update><rs:original><z:row A='1'/></rs:original><rs:original><z:row "
                     "A='1'/></rs:original></rs:update>\r\n"),
            "同一个 rs:update 中有第二个 rs:original"},
        {"original of two rows",
            withRows("\t<rs:update><rs:original><z:row A='1'/><z:row A='2'/></rs:original></rs:update>\r\n"),
            "rs:original 中不止一行"},
        {"empty original", withRows("\t<rs:update><rs:original/><z:row A='1'/></rs:update>\r\n"),
            "rs:original 中没有行"},
        {"two changed rows",
            withRows(
                "\t<rs:update><rs:original><z:row A='1'/></rs:original><z:row A='2'/><z:row A='3'/></rs:update>\r\n"),
            "rs:update 中修改后的行不止一个"},
        {"insert inside update",
            withRows("\t<rs:update><rs:original><z:row A='1'/></rs:original><rs:insert/></rs:update>\r\n"),
            "rs:update 中有不应有的元素 <rs:insert>"},
        {"something else in an insert block", withRows("\t<rs:insert><rs:delete/></rs:insert>\r\n"),
            "行开始的 <rs:insert> 之内只能有行，却有元素 <rs:delete>"},
        {"more cells than the file can hold", tooManyCells(), "行数超过了这样大小的文件所能容纳的行数"},
        {"more columns than Access allows", document(columnsDeclared(maxColumns + 1) + "<rs:data/>"),
            "第 5 行：文件声明的列超过 255 列"},
        {"more column references than Access allows", tooManyColumnReferences(component), "列超过 255 列"},
        {"a tag of too many attributes", tooManyAttributes(), "<z:row> 的属性超过 1024 个"},
    };
}

// Carries the parameter for the table-driven test only. That suite is registered as
// AdoXml/MalformedInput, so it does not clash with the plain tests below, whose suite is named
// MalformedInput.
class MalformedInput : public ::testing::TestWithParam<MalformedCase>
{ };

// Being refused is not enough: the damage might trip some other check first, and only the expected
// reason shows that the intended one did its work.
TEST_P(MalformedInput, isRefusedWithItsReason)
{
    const QString error = readError(GetParam().bytes);
    // Stops here because an empty message means the file was read, which leaves no text to search
    // for the reason.
    ASSERT_FALSE(error.isEmpty()) << "read without complaint";
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reason))) << error.toStdString();
}

// The table is built while GoogleTest registers its tests, before the first one runs, so
// ownComponentFile() cannot count on anything a test sets up.
INSTANTIATE_TEST_SUITE_P(AdoXml, MalformedInput, ::testing::ValuesIn(malformedCases(ownComponentFile())),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "UTF-16 big-endian" becomes
        // UTF_16_big_endian. The cast is needed because isalnum is undefined for the negative
        // values a signed char can have.
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The same damage done to the files ADO wrote.
TEST(MalformedInput, adoFilesDamagedAlikeAreRefusedAlike)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    // The expected texts are reused as they are, line numbers included. The fixture must therefore
    // contain the patterns that replaced() looks for, and agree with our own file on the lines the
    // cases name.
    std::vector<MalformedCase> cases = malformedCases(fixtureBytes("component-table-as-ado-writes-it.xml"));
    const QByteArray batch = fixtureBytes("batch-changes-mixed-types-update-insert-delete.xml");
    cases.push_back({"bin.hex not hex in the batch file", replaced(batch, "'0400dead'", "'04g0dead'"),
        "第 49 行：M05_BIN 的 bin.hex 值中有“g”"});
    cases.push_back({"bin.hex odd digits in the batch file", replaced(batch, "'0400dead'", "'400dead'"),
        "的 bin.hex 值有奇数个数字"});
    for (const MalformedCase& c : cases) {
        // All cases share one test here, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        const QString error = readError(c.bytes);
        // Leaves the whole test, so the cases after a file that was read by mistake are not tried.
        // A wrong message, checked next, lets the loop go on.
        ASSERT_FALSE(error.isEmpty()) << "read without complaint";
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

TEST(MalformedInput, messageSaysWhereInLines)
{
    const QString error = readError(withRows("\t<z:row A='1'/>\r\n\t<z:row A='&bogus;'/>\r\n"));
    EXPECT_TRUE(error.contains(QStringLiteral("第 13 行："))) << error.toStdString();
    // A lone CR ends a line too, and a literal line break inside a value counts.
    const QString afterBreaks = readError(withRows("\t<z:row A='one\rtwo\nthree'/>\r\n\t<z:row B='&bogus;'/>\r\n"));
    EXPECT_TRUE(afterBreaks.contains(QStringLiteral("第 15 行："))) << afterBreaks.toStdString();
}

// Inputs that once made the reader crash, hang or misbehave, kept as the fuzzer found them.
// The three crash-* files held a value that began with U+FEFF, which reading dropped.
TEST(FuzzRegressions, everyFileIsReadOrRefused)
{
    const QDir folder(QStringLiteral(KORVANE_EXCHANGE_REGRESSIONS_DIR));
    // A missing folder would yield an empty list, and the test would pass without reading a single
    // file.
    ASSERT_TRUE(folder.exists()) << folder.path().toStdString();
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files)) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Declared outside the try block because the rows and columns are still needed after it.
        Recordset read;
        try {
            // Only this first read may be refused. Writing and the second read happen outside the
            // try block, so an error there fails the test: what was accepted once must be accepted
            // again.
            read = readRecordset(bytes);
        } catch (const korvane::Error& error) {
            // A refusal is a good outcome as long as it says something. Exceptions that are not a
            // korvane::Error are not caught and fail the test.
            EXPECT_FALSE(error.message().isEmpty());
            continue;
        }
        // What is read comes back unchanged once written again, as the fuzzer demands.
        const Recordset again = readRecordset(written(read.columns, read.rows));
        // Columns are only counted, since writing can settle what the input left open: a column
        // without type and maximum length comes back as a string of 536870910. The rows must match
        // in full.
        EXPECT_EQ(again.columns.size(), read.columns.size());
        EXPECT_TRUE(again.rows == read.rows);
    }
}

} // namespace
