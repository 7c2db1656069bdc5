/*
 * Pins down the exact bytes RecordsetWriter produces. Whole files are compared with a fixture and
 * with the shipped sample, single rows with literal expectations for escaping, and long rows are
 * checked for their line breaks. The last test compares the writer's two kinds of input, decoded
 * values and UTF-8 views, which must give identical output. Several tests also read documents
 * back, so they depend on readRecordset as well.
 */
#include "TestSupport.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QBuffer>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

// The fixture shows the form ADO writes for the Component table; the writer differs only where
// it writes TAB, CR and LF inside values as character references.
TEST(WriterForm, componentTableIsWrittenAsAdoWritesIt)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    const QByteArray fixture = fixtureBytes("component-table-as-ado-writes-it.xml");
    const Recordset read = readRecordset(fixture);
    QByteArray expected = fixture;
    // The neighbouring text is part of the pattern so that only the line break inside the value
    // changes; the CR LF pairs between tags must stay raw.
    expected.replace("450\r\nPin", "450&#xD;&#xA;Pin");
    expected.replace("tab\there", "tab&#x9;here");
    EXPECT_EQ(written(componentColumns(), read.rows), expected);
}

// The shipped sample was written by this writer: writing its rows again gives the same bytes.
TEST(WriterForm, sampleIsWrittenAsItWasShipped)
{
    QFile sample(samplePath());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray shipped = sample.readAll();
    // The columns come from componentColumns(), not from the sample, so a change to that list
    // shows up here too.
    EXPECT_EQ(written(componentColumns(), readRecordset(shipped).rows), shipped);
}

TEST(WriterForm, fileLevelFormIsAdos)
{
    // The lone LF in the first value would fail the loop below if it were written raw.
    const QByteArray bytes = written(componentColumns(), {{text("a\nb"), null, null, null, text("\r\n"), null}});
    EXPECT_TRUE(bytes.startsWith("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"))
        << "no mark, no declaration";
    EXPECT_TRUE(bytes.endsWith("</rs:data>\r\n</xml>")) << "no line break after </xml>";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at byte " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "a bare CR at byte " << i;
        }
        ASSERT_FALSE(bytes[i] == '"') << "attribute values are in single quotes";
    }
}

struct EscapeCase
{
    const char* name;
    QString value;
    QByteArray expected; // the whole row as written

    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<EscapeCase> escapeCases()
{
    // Comparison is byte for byte, including the letter case of the hex digits: CR and LF become
    // &#xD; and &#xA;, but the angle brackets &#x3c; and &#x3e;.
    return {
        {"null", QString(), "\t<z:row/>\r\n"},
        {"empty", QStringLiteral(""), "\t<z:row A=''/>\r\n"},
        {"five characters", QStringLiteral("'\"&<>"), "\t<z:row A='&#x27;&#x22;&#x26;&#x3c;&#x3e;'/>\r\n"},
        {"tab CR LF", QStringLiteral("\t\r\n"), "\t<z:row A='&#x9;&#xD;&#xA;'/>\r\n"},
        {"other controls as they stand", QString(QChar(1)) + QChar(0x1B) + QChar(0x1F) + QChar(0x7F),
            "\t<z:row A='\x01\x1b\x1f\x7f'/>\r\n"},
        {"non-ASCII as UTF-8", QString::fromUtf8("\xC2\xB1\xE2\x80\x93\xF0\x9D\x9B\xBC"),
            "\t<z:row A='\xC2\xB1\xE2\x80\x93\xF0\x9D\x9B\xBC'/>\r\n"},
        {"everything else as is", QStringLiteral("a;b=c/d\\e]]?%#"), "\t<z:row A='a;b=c/d\\e]]?%#'/>\r\n"},
    };
}

class WriterEscapes : public ::testing::TestWithParam<EscapeCase>
{ };

TEST_P(WriterEscapes, writeValuesAsAdoReadsThem)
{
    Column column;
    column.name = QStringLiteral("A");
    column.maxLength = 255;
    // A null QString stands for a null value, which leaves the attribute out. Testing isEmpty()
    // instead would turn the empty case into null as well and lose its A=''.
    const Value value = GetParam().value.isNull() ? null : Value(GetParam().value);
    const QByteArray bytes = written({column}, {{value}});
    // 11 is the length of the searched text, nine characters of tag plus CR LF, so the slice
    // starts at the row's tab and ends after its own line break.
    const qsizetype start = bytes.indexOf("<rs:data>\r\n") + 11;
    const qsizetype end = bytes.indexOf("</rs:data>");
    EXPECT_EQ(bytes.mid(start, end - start), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriterEscapes, ::testing::ValuesIn(escapeCases()), [](const ::testing::TestParamInfo<EscapeCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// ADO breaks a start tag longer than about a hundred characters between attributes.
TEST(WriterForm, longRowsContinueOnIndentedLines)
{
    // Twelve attributes of 19 to 21 characters, counting the space before each, come to over 230
    // characters, enough to force a break.
    std::vector<Column> columns;
    std::vector<Value> row;
    for (int i = 0; i < 12; ++i) {
        Column column;
        column.name = QStringLiteral("COLUMN_%1").arg(i);
        column.maxLength = 50;
        columns.push_back(column);
        row.push_back(QStringLiteral("value %1").arg(i));
    }
    const QByteArray bytes = written(columns, {row});
    const qsizetype start = bytes.indexOf("\t<z:row");
    // The 4 takes in "/>" and the CR LF after it. Splitting then leaves an empty last piece, so an
    // unbroken row gives two pieces and more than two proves a continuation. The loop skips the
    // first piece, which holds the start of the tag, and the empty one.
    const QByteArray rowText = bytes.mid(start, bytes.indexOf("/>", start) + 4 - start);
    const QList<QByteArray> lines = rowText.split('\n');
    ASSERT_GT(lines.size(), 2) << rowText.toStdString();
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        EXPECT_TRUE(lines[i].startsWith("\t\t COLUMN_")) << lines[i].toStdString();
        EXPECT_LE(lines[i].size(), 130) << lines[i].toStdString();
    }
    EXPECT_TRUE(readRecordset(bytes).rows.front() == row);
}

// A row written from its values' UTF-8, as export writes it, is the row written from their text:
// each byte that needs a look at every place of a value longer than two words, in a row long
// enough to be continued on further lines.
TEST(WriterForm, valuesGivenAsUtf8AreWrittenAsTheirText)
{
    const QByteArray specials[] = {"'", "\"", "&", "<", ">", "\t", "\r", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9",
        "\xe2\x82\xac", "\xf0\x9d\x9b\xbc", "=", "?", "%", " ", "~", ";", "["};
    std::vector<Column> columns(4);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].name = QStringLiteral("COLUMN_%1").arg(i);
        columns[i].maxLength = 255;
    }
    for (const QByteArray& special : specials) {
        for (int at = 0; at <= 17; ++at) {
            const QByteArray value = QByteArray("abcdefghijklmnopq").insert(at, special);
            std::vector<Value> text(columns.size(), QString::fromUtf8(value));
            text[1] = null;
            // The views do not own their bytes, so value must live until the last writeRow call.
            std::vector<std::optional<QByteArrayView>> utf8(columns.size(), QByteArrayView(value));
            // A null between filled columns checks that its attribute is left out without
            // disturbing those after it.
            utf8[1] = std::nullopt;
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            RecordsetWriter writer(buffer, columns);
            // Repeating the row would reveal anything the writer carries over from one row to the
            // next.
            for (int row = 0; row < 3; ++row)
                writer.writeRow(utf8);
            writer.finish();
            EXPECT_EQ(buffer.data(), written(columns, {text, text, text}))
                << special.toHex().toStdString() << " at " << at;
        }
    }
}

} // namespace
