/*
 * Feeds readRecordset documents that depart from the usual ADO form and checks the columns and
 * cells that come back. Each table entry holds a whole document with its expected column names and
 * rows, and one parameterized test reads it and compares names first, then values. Most entries
 * are put together with document() or data(), which supply the parts around the detail in
 * question; others spell out the root element because its namespaces or letter case are what is
 * tried. A separate test checks that no value is carried from one row into the next.
 */
#include "TestSupport.h"

#include <QStringList>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

using PlainRows = std::vector<std::vector<Value>>;

// What other tools make of ADO's files, and what ADO itself reads: all of it must be read.
struct VariantCase
{
    const char* name;
    QByteArray bytes;
    QStringList names; // the columns' real names, in order
    // Every row needs one value per column, with null where the attribute is absent, because the
    // test indexes these rows by the columns that were read.
    PlainRows rows;

    friend void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }
};

// Both columns are text and numbered in document order. Entries that give only A therefore expect
// null for B, not a shorter row.
const QByteArray textColumns
    = "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
      "<s:AttributeType name='A' rs:number='1'><s:datatype dt:type='string'/></s:AttributeType>"
      "<s:AttributeType name='B' rs:number='2'><s:datatype dt:type='string'/></s:AttributeType>"
      "</s:ElementType></s:Schema>";

QByteArray data(const QByteArray& rows)
{
    return document(textColumns + "<rs:data>" + rows + "</rs:data>");
}

// The widest table Access can hold, with values in the first, a middle and the last column only.
constexpr int widest = maxColumns;

QStringList widestNames()
{
    QStringList names;
    for (int i = 1; i <= widest; ++i)
        names << QStringLiteral("C%1").arg(i);
    return names;
}

std::vector<Value> widestRow()
{
    std::vector<Value> row(widest);
    row.front() = text("first");
    // Index 100 is column C101, which the document gives as C101=''. An attribute that is present
    // but empty reads as empty text; the columns not mentioned stay null.
    row[100] = text("");
    row.back() = text("last");
    return row;
}

QByteArray widestRows()
{
    QByteArray schema = "<s:Schema><s:ElementType name='row'>";
    for (int i = 1; i <= widest; ++i)
        schema += QStringLiteral("<s:AttributeType name='C%1' rs:number='%1'/>").arg(i).toUtf8();
    schema += "</s:ElementType></s:Schema>";
    // The attributes run from the last column to the first, so values must be placed by name and
    // not by position. C255 is spelled out here while widestRow() uses back(), so the two agree
    // only as long as maxColumns is 255.
    const QByteArray row = "<z:row C255='last' C101='' C1='first'/>";
    // The same row is given plainly, as an insert and as the original of an update, which makes
    // the three equal rows the table expects. The update's change sets C2 to 'x' and also lists it
    // in rs:forcenull; the null wins, so C2 ends as it was in the original and the other columns
    // keep their values.
    return document(schema + "<rs:data>" + row + "<rs:insert>" + row + "</rs:insert><rs:update><rs:original>" + row
                    + "</rs:original><z:row C2='x' rs:forcenull='C2'/></rs:update></rs:data>");
}

// Several entries fix how columns are chosen and ordered. References by s:attribute go before
// rs:number: B, G, a gives the columns B, G, A, with G taken from outside the element type, while
// H, declared but not referenced, is dropped together with its value. Without references rs:number
// sorts the columns, and without numbers document order holds. Rows are matched by the name
// attribute even where rs:name gives the column another name, so two columns may both be called
// "Item No" and still get their own values.
std::vector<VariantCase> variantCases()
{
    // In an update, the change is laid over the original: A='1' B='2' changed by b='3' gives 1 and
    // 3. A column listed in rs:forcenull becomes null even if the same row gives it a value, and
    // the list may have spaces and tabs around its names. An update without a change keeps its
    // original, and deleted rows are left out. Line breaks in text values stay as they stand,
    // where standard XML attribute normalization would make them spaces, but bin.hex loses its
    // white space and upper case: '0A1b', '2C' and 'FF' over three lines give 0a1b2cff.
    return {
        {"rows without prefix", data("<row A='1' B='2'/>"), {"A", "B"}, {{text("1"), text("2")}}},
        {"other prefixes bound to ADO's namespaces",
            "<xml xmlns:x='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
            "xmlns:d='uuid:c2f41010-65b3-11d1-a29f-00aa00c14882'"
            " xmlns:r='urn:schemas-microsoft-com:rowset' xmlns:q='#RowsetSchema'>"
            "<x:Schema><x:ElementType name='row'>"
            "<x:AttributeType name='A' r:number='1'><x:datatype d:type='bin.hex'/></x:AttributeType>"
            "<x:AttributeType name='B' r:number='2'/>"
            "</x:ElementType></x:Schema>"
            "<r:data><r:insert><q:row A='FF' B='2' r:forcenull='B'/></r:insert></r:data></xml>",
            {"A", "B"}, {{text("ff"), null}}},
        {"prefixes ADO uses, undeclared",
            "<xml><s:Schema><s:ElementType name='row'><s:AttributeType name='A' "
            "rs:number='1'/></s:ElementType></s:Schema>"
            "<rs:data><z:row A='1'/></rs:data></xml>",
            {"A"}, {{text("1")}}},
        {"names in other letter case",
            "<XML><S:SCHEMA><S:ELEMENTTYPE NAME='ROW'><S:ATTRIBUTETYPE NAME='A' RS:NUMBER='1'/>"
            "<S:AttributeType Name='B' Rs:Number='2'></S:AttributeType></S:ELEMENTTYPE></S:SCHEMA>"
            "<RS:DATA><Z:ROW a='1' b='2'></z:row><z:Row A='3' RS:FORCENULL='a'/></rs:Data></Xml>",
            {"A", "B"}, {{text("1"), text("2")}, {null, null}}},
        {"double quotes, LF line ends and odd spacing",
            data("\n<z:row   A = \"1\"\n\n\t B=\"x'y\"   />\n<z:row\nB='z\"' />\n"), {"A", "B"},
            {{text("1"), text("x'y")}, {null, text("z\"")}}},
        {"declaration, comments and processing instructions",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- saved by another tool -->\r\n"
                + data("<!-- first --><z:row A='1'/><?tool mark?><!-- <z:row A='not a row'/> -->")
                + "\r\n<!-- end -->\r\n",
            {"A", "B"}, {{text("1"), null}}},
        {"unknown attributes and schema elements are passed over",
            document("<s:Schema id='RowsetSchema'><s:description><s:b/></s:description>"
                     "<s:ElementType name='row' content='eltOnly' rs:CommandTimeout='30' rs:updatable='true'>"
                     "<s:AttributeType name='A' rs:number='1' rs:hidden='false' other='x' rs:keycolumn='true'>"
                     "<s:datatype dt:type='int' dt:maxLength='4' rs:whatever='1'/><s:note/></s:AttributeType>"
                     "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>"
                     "<rs:data><z:row A='1' EXTRA='9' xmlns:k='urn:k' k:A='2'/></rs:data>"),
            {"A"}, {{text("1")}}},
        {"rs:number decides the order",
            document("<s:Schema><s:ElementType name='row'>"
                     "<s:AttributeType name='B' rs:number='2'/><s:AttributeType name='A' rs:number='1'/>"
                     "<s:AttributeType name='C' rs:number='3'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row A='1' B='2' C='3'/></rs:data>"),
            {"A", "B", "C"}, {{text("1"), text("2"), text("3")}}},
        {"s:attribute references decide the order",
            document("<s:Schema><s:AttributeType name='G' rs:number='9'/><s:AttributeType name='H' rs:number='8'/>"
                     "<s:ElementType name='row'>"
                     "<s:AttributeType name='A' rs:number='1'/><s:AttributeType name='B' rs:number='2'/>"
                     "<s:attribute type='B'/><s:attribute type='G'/><s:attribute type='a'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row A='1' B='2' G='3' H='4'/></rs:data>"),
            {"B", "G", "A"}, {{text("2"), text("3"), text("1")}}},
        {"no rs:number at all: document order",
            document("<s:Schema><s:ElementType name='row'><s:AttributeType name='Z'/><s:AttributeType name='Y'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row Y='y' Z='z'/></rs:data>"),
            {"Z", "Y"}, {{text("z"), text("y")}}},
        {"rs:name gives the real name",
            document("<s:Schema><s:ElementType name='row'>"
                     "<s:AttributeType name='c0' rs:name='Item No' rs:number='1'/>"
                     "<s:AttributeType name='c1' rs:name='Item No' rs:number='2'/>"
                     "<s:AttributeType name='c2' rs:name='&#x27;quoted&#x27;' rs:number='3'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row c0='1' c1='2' c2='3'/></rs:data>"),
            {"Item No", "Item No", "'quoted'"}, {{text("1"), text("2"), text("3")}}},
        {"decimal and named references",
            data("<z:row A='&#65;&#x42;&#X43;&#x00044;&amp;&lt;&gt;&quot;&apos;' B='&#x1F50C;&#128268;'/>"), {"A", "B"},
            {{text("ABCD&<>\"'"), text("\xF0\x9F\x94\x8C\xF0\x9F\x94\x8C")}}},
        {"control characters as ADO writes them, and references to TAB, CR and LF",
            data(QByteArray("<z:row A='&#x9;&#13;&#xa;' B='\x01\x1b\t\x7f\x1f'/>")), {"A", "B"},
            {{text("\t\r\n"), text("\x01\x1b\t\x7f\x1f")}}},
        {"non-characters as they stand", data("<z:row A='\xEF\xBF\xBE\xEF\xBF\xBF'/>"), {"A", "B"},
            {{text("\xEF\xBF\xBE\xEF\xBF\xBF"), null}}},
        {"as many columns as Access allows, values in reverse order", widestRows(), widestNames(),
            {widestRow(), widestRow(), widestRow()}},
        {"literal line breaks of every kind kept as they stand", data("<z:row A='a\r\nb\rc\nd\r\n\r\n' B='  \t  '/>"),
            {"A", "B"}, {{text("a\r\nb\rc\nd\r\n\r\n"), text("  \t  ")}}},
        {"bin.hex in upper case broken over lines",
            document("<s:Schema><s:ElementType name='row'><s:AttributeType name='P' rs:number='1'>"
                     "<s:datatype dt:type='BIN.HEX' dt:maxLength='1073741823' rs:long='true'/></s:AttributeType>"
                     "</s:ElementType></s:Schema><rs:data><z:row P='0A1b\r\n\t\t\t 2C\r\n\t\t\t FF'/><z:row "
                     "P=''/></rs:data>"),
            {"P"}, {{text("0a1b2cff")}, {text("")}}},
        {"changes laid over their originals",
            data("<rs:update><rs:original><z:row A='1' B='2'/></rs:original><z:row b='3'/></rs:update>"
                 "<rs:update><rs:original><z:row A='4' B='5'/></rs:original><z:row rs:forcenull='A' B='6'/></rs:update>"
                 "<rs:update><rs:original><z:row A='7' B='8'/></rs:original><z:row A='9' rs:forcenull=' \tA  B "
                 "'/></rs:update>"
                 "<rs:update><rs:original><z:row A='unchanged'/></rs:original></rs:update>"),
            {"A", "B"}, {{text("1"), text("3")}, {null, text("6")}, {null, null}, {text("unchanged"), null}}},
        {"rows of every block in document order",
            data("<z:row A='1'/><rs:insert><z:row A='2'/></rs:insert><z:row A='3'/>"
                 "<rs:delete><z:row A='gone'/></rs:delete><rs:update><rs:original><z:row A='4'/></rs:original>"
                 "<z:row B='x'/></rs:update><rs:insert/><rs:delete/><rs:insert><z:row A='5'/><z:row "
                 "A='6'/></rs:insert>"),
            {"A", "B"},
            {{text("1"), null}, {text("2"), null}, {text("3"), null}, {text("4"), text("x")}, {text("5"), null},
                {text("6"), null}}},
        {"an empty data part", data(""), {"A", "B"}, {}},
        {"an empty data element", document(textColumns + "<rs:data/>"), {"A", "B"}, {}},
        {"default namespace on rows", document(textColumns + "<rs:data xmlns='#RowsetSchema'><row A='1'/></rs:data>"),
            {"A", "B"}, {{text("1"), null}}},
        {"white space inside end tags", data("<z:row A='1'></z:row\r\n\t>"), {"A", "B"}, {{text("1"), null}}},
        {"non-ASCII column names in any case",
            document("<s:Schema><s:ElementType name='row'><s:AttributeType name='\xC3\x84RA' rs:number='1'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row \xC3\xA4ra='1'/></rs:data>"),
            {"\xC3\x84RA"}, {{text("1")}}},
        {"columns whose names hold a colon",
            document("<s:Schema><s:ElementType name='row'><s:AttributeType name='my:col' rs:number='1'/>"
                     "</s:ElementType></s:Schema><rs:data><z:row my:col='1'/></rs:data>"),
            {"my:col"}, {{text("1")}}},
    };
}

class TolerantReading : public ::testing::TestWithParam<VariantCase>
{ };

TEST_P(TolerantReading, readsWhatAdoWouldRead)
{
    // Declared outside the try block because the comparisons below need it. FAIL() leaves the
    // test, so they never run on a recordset that could not be read.
    Recordset read;
    try {
        read = readRecordset(GetParam().bytes);
    } catch (const korvane::Error& error) {
        FAIL() << error.message().toStdString();
    }
    // The sizes are asserted, not merely expected, since the loops index the expected lists by
    // what was read and would run past their end on a mismatch.
    ASSERT_EQ(read.columns.size(), size_t(GetParam().names.size()));
    for (size_t i = 0; i < read.columns.size(); ++i)
        EXPECT_EQ(read.columns[i].name, GetParam().names[qsizetype(i)]);
    ASSERT_EQ(read.rows.size(), GetParam().rows.size());
    for (size_t r = 0; r < read.rows.size(); ++r) {
        for (size_t c = 0; c < read.columns.size(); ++c)
            EXPECT_EQ(read.rows[r][c], GetParam().rows[r][c]) << "row " << r << ", column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(AdoXml, TolerantReading, ::testing::ValuesIn(variantCases()),
    [](const ::testing::TestParamInfo<VariantCase>& info) {
        std::string name;
        // Characters other than letters and digits become underscores, so "rs:name gives the real
        // name" runs as rs_name_gives_the_real_name. Entries whose names become equal this way
        // would clash.
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(TolerantReading, changesDoNotLeakIntoTheNextRow)
{
    // An empty row follows an update that ended as 1 and 3, and an empty insert follows a deleted
    // row with x and y. If the reader kept values from the row before, they would turn up in place
    // of the nulls. The deleted row itself gives none, so three rows remain.
    const Recordset read = readRecordset(
        data("<rs:update><rs:original><z:row A='1' B='2'/></rs:original><z:row B='3'/></rs:update><z:row/>"
             "<rs:delete><z:row A='x' B='y'/></rs:delete><rs:insert><z:row/></rs:insert>"));
    ASSERT_EQ(read.rows.size(), 3u);
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_TRUE((read.rows[1] == std::vector<Value> {null, null}));
    EXPECT_TRUE((read.rows[2] == std::vector<Value> {null, null}));
}

} // namespace
