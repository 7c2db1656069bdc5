/*
 * Writes recordsets, reads them back and expects the same values, nulls and column descriptions,
 * then drives RecordsetWriter directly for what a round trip cannot show. Tricky texts run as a
 * parameterized test; fixtures, the sample and hand-made columns run as plain ones. FullDevice
 * counts the bytes it accepts and fails beyond a limit, which shows whether rows arrive before
 * finish() and whether a full device becomes an error. The writer's calls have a fixed order:
 * construct it on an open device, write rows, finish once.
 */
#include "TestSupport.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QBuffer>
#include <limits>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

// A text that is easily damaged on its way through XML. As with the malformed cases, the name also
// becomes a test name and must stay unique once its punctuation is replaced.
struct TrickyValue
{
    const char* name;
    QString value;

    friend void PrintTo(const TrickyValue& c, std::ostream* os) { *os << c.name; }
};

// NUL is not among them: XML has no way to hold it.
QString allControlCharacters()
{
    QString text;
    // Gives the 31 characters U+0001 to U+001F, with tab, LF and CR among them; U+007F makes 32.
    for (char16_t c = 1; c < 0x20; ++c)
        text += QChar(c);
    return text + QChar(0x7F);
}

std::vector<TrickyValue> trickyValues()
{
    // Each text fails in its own way if handled carelessly. An unescaped apostrophe would end a
    // value, as the writer quotes with it; "&#x41;" would come back as A if its ampersand were not
    // escaped; standard XML turns literal tabs and line breaks in attributes into spaces. The two
    // characters outside the BMP are surrogate pairs in a QString and must not be taken for lone
    // halves. Two byte-order marks show the loss of even one. The long text has 9 characters
    // repeated 20,000 times, 180,000 in all.
    return {
        {"empty", QString()},
        {"single quote", QStringLiteral("O'Neil")},
        {"double quote", QStringLiteral("24\" rack")},
        {"markup characters", QStringLiteral("<a href=\"x\">&amp;</a>")},
        {"reference as plain text", QStringLiteral("&#x41; &lt; &#65;")},
        {"tab", QStringLiteral("a\tb")},
        {"CR LF", QStringLiteral("line 1\r\nline 2\r\n")},
        {"lone CR and lone LF", QStringLiteral("\ra\nb\r")},
        {"every control character", allControlCharacters()},
        {"leading and trailing spaces", QStringLiteral("  padded  ")},
        {"backslashes", QStringLiteral("C:\\parts\\N")},
        {"Hangul", QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80")},
        {"outside the BMP", QString::fromUtf8("\xF0\x9D\x9B\xBC \xF0\x9F\x94\x8C")},
        {"non-characters", QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD)},
        {"byte-order marks first", QString(QChar(0xFEFF)) + QChar(0xFEFF) + u'x'},
        {"CDATA end", QStringLiteral("]]>")},
        {"long", QStringLiteral("x\"y'z<&>\t").repeated(20000)},
    };
}

class TrickyValueRoundTrip : public ::testing::TestWithParam<TrickyValue>
{ };

TEST_P(TrickyValueRoundTrip, readsBackExactly)
{
    std::vector<Column> columns = componentColumns();
    const Value value = GetParam().value;
    // beside a null and an empty text, and in the memo and the last column too
    const std::vector<std::vector<Value>> rows {
        {value, null, text(""), value, value, value},
        {null, value, null, null, null, null},
    };
    const QByteArray bytes = written(columns, rows);
    const Recordset read = readRecordset(bytes);
    // The loops below index the rows that were read by the positions of those written, so a
    // different count must end the test here.
    ASSERT_EQ(read.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c)
            EXPECT_EQ(read.rows[r][c], rows[r][c]) << "row " << r << ", column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, TrickyValueRoundTrip, ::testing::ValuesIn(trickyValues()),
    [](const ::testing::TestParamInfo<TrickyValue>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(RoundTrip, componentColumnsComeBackAsTheyWere)
{
    const Recordset read = readRecordset(written(componentColumns(), {}));
    // Compared without filling in any field first, so componentColumns() has to describe the
    // columns just as the reader reports them, attribute names and numbers included.
    EXPECT_TRUE(read.columns == componentColumns());
    EXPECT_TRUE(read.rows.empty());
}

TEST(RoundTrip, zeroRowsAreAnEmptyDataPart)
{
    const QByteArray bytes = written(componentColumns(), {});
    // Pins the exact ending: the data part keeps its own line break though it is empty, and
    // nothing follows the closing xml tag.
    EXPECT_TRUE(bytes.endsWith("<rs:data>\r\n</rs:data>\r\n</xml>")) << bytes.right(60).toStdString();
}

// Expects a recordset that came from the reader, whose columns already have their attribute names
// and numbers. Hand-made columns lack these and would differ after the trip.
void expectRoundTrip(const Recordset& original)
{
    const Recordset again = readRecordset(written(original.columns, original.rows));
    EXPECT_TRUE(again.rows == original.rows);
    EXPECT_TRUE(again.columns == original.columns);
}

TEST(RoundTrip, fixtureRowsComeBackAsTheyWere)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    for (const char* file :
        {"batch-changes-mixed-types-update-insert-delete.xml", "literal-tab-cr-lf-quotes-in-text-and-memo.xml",
            "wide-text-nulls-in-update-insert-delete.xml", "component-table-as-ado-writes-it.xml"}) {
        SCOPED_TRACE(file);
        expectRoundTrip(readRecordsetFile(fixturePath(file)));
    }
}

TEST(RoundTrip, sampleRowsComeBackAsTheyWere)
{
    expectRoundTrip(readRecordsetFile(samplePath()));
}

// An attribute left empty lets the writer choose one; the number is not set here either.
Column named(const QString& name, const QString& attribute = {})
{
    Column column;
    column.name = name;
    column.attribute = attribute;
    column.type = QStringLiteral("string");
    column.maxLength = 40;
    return column;
}

TEST(RoundTrip, columnNamesThatAreNoAttributeNamesGetOrdinals)
{
    const std::vector<Column> columns {
        named(QStringLiteral("Item No")), // a space
        named(QStringLiteral("1st")), // a leading digit
        named(QStringLiteral("E_TYPE")),
        named(QStringLiteral("e_type")), // the same name but for case
        named(QStringLiteral("x"), QStringLiteral("c5")), // the attribute the next column's ordinal gives
        named(QStringLiteral("xmlns")),
        named(QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80")),
        named(QStringLiteral("a:b")),
    };
    const Recordset read = readRecordset(
        written(columns, {{text("1"), text("2"), text("3"), text("4"), text("5"), text("6"), text("7"), text("8")}}));
    ASSERT_EQ(read.columns.size(), columns.size());
    // A usable name serves as its own attribute; otherwise it is "c" and the index counted from 0,
    // so "1st" at index 1 gets c1. The column xmlns at index 5 would get c5, but its neighbour x
    // has claimed that, so an underscore is added.
    const QStringList expectedAttributes {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("E_TYPE"),
        QStringLiteral("c3"), QStringLiteral("c5"), QStringLiteral("c5_"),
        QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80"), QStringLiteral("c7")};
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(read.columns[i].name, columns[i].name);
        EXPECT_EQ(read.columns[i].attribute, expectedAttributes[qsizetype(i)]);
        // Each value is its column's position counted from 1, so a value that slipped into a
        // neighbouring column would show.
        EXPECT_EQ(read.rows[0][i], Value(QString::number(i + 1)));
    }
}

TEST(RoundTrip, dataTypeDetailsComeBack)
{
    Column id = named(QStringLiteral("ID"));
    id.type = QStringLiteral("int");
    id.maxLength = 4;
    id.fixedLength = true;
    id.nullable = false;
    id.precision = 10;
    Column price = named(QStringLiteral("PRICE"));
    price.type = QStringLiteral("number");
    price.dbType = QStringLiteral("numeric");
    price.maxLength = 19;
    price.scale = 4;
    price.precision = 18;
    price.fixedLength = true;
    Column picture = named(QStringLiteral("PICTURE"));
    picture.type = QStringLiteral("bin.hex");
    picture.maxLength = 1073741823;
    picture.isLong = true;
    const std::vector<Column> columns {id, price, picture};
    const Recordset read = readRecordset(written(columns, {{text("7"), text("12.3400"), text("00ff10")}}));
    ASSERT_EQ(read.columns.size(), 3u);
    for (size_t i = 0; i < columns.size(); ++i) {
        Column expected = columns[i];
        expected.attribute = expected.name;
        // The writer fills in these two fields: the attribute equals the name, as all three names
        // are usable, and numbers start at 1, unlike the ordinals in attribute names, which start
        // at 0.
        expected.number = int(i + 1);
        EXPECT_TRUE(read.columns[i] == expected) << expected.name.toStdString();
    }
    EXPECT_EQ(read.rows[0][2], text("00ff10"));
}

TEST(RoundTrip, textWithoutMaximumLengthIsWrittenAsMemo)
{
    Column loose = named(QStringLiteral("NOTE"));
    // named() sets a length and a type, so both have to be undone to get a column that says
    // nothing about its data.
    loose.maxLength = -1;
    loose.type.clear();
    const Recordset read = readRecordset(written({loose}, {{text("free text")}}));
    EXPECT_EQ(read.columns[0].type, QStringLiteral("string"));
    EXPECT_EQ(read.columns[0].maxLength, 536870910);
    EXPECT_TRUE(read.columns[0].isLong);
}

// A device that takes only so many bytes, like a full disk.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        // Opened at once because the writer refuses a device that is not open.
        open(QIODevice::WriteOnly);
    }
    qint64 received = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // A block is taken whole or not at all. With room for 102,400 bytes and 102,000 received,
        // a block of 1000 is refused and the count stays at 102,000.
        if (received + length > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        received += length;
        return length;
    }

private:
    qint64 m_room;
};

TEST(Writer, streamsRowsToTheDeviceBeforeFinishing)
{
    FullDevice device(std::numeric_limits<qint64>::max());
    RecordsetWriter writer(device, componentColumns());
    const std::vector<Value> row {text("BC847B"), text("1F"), text("SOT-23"), text("NPN"),
        QStringLiteral("d").repeated(200), text("2007-10-17T12:34:56")};
    for (int i = 0; i < 20000; ++i)
        writer.writeRow(row);
    // The memo texts alone come to 4,000,000 bytes, and half of that must have arrived by now. The
    // margin lets the writer keep a buffer; checking before finish() keeps a final flush from
    // hiding rows that were held back.
    EXPECT_GT(device.received, 20000 / 2 * 200) << "rows are held back instead of being written";
    writer.finish();
}

TEST(Writer, failuresAreErrors)
{
    QByteArray bytes;
    QBuffer closed(&bytes);
    EXPECT_THROW({ RecordsetWriter writer(closed, componentColumns()); }, korvane::Error);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // This failed attempt shares its buffer with the writer below, so it must not leave any bytes
    // there, or the document read at the end would be spoiled.
    EXPECT_THROW({ RecordsetWriter writer(buffer, {}); }, korvane::Error);

    RecordsetWriter writer(buffer, componentColumns());
    EXPECT_THROW(writer.writeRow({text("too few")}), korvane::Error);
    EXPECT_THROW(writer.writeRow({QString(QChar(0xD800)), null, null, null, null, null}), korvane::Error);
    EXPECT_THROW(writer.writeRow({QString(QChar(0xDC00)) + u'x', null, null, null, null, null}), korvane::Error);
    // The NUL is in the memo, after a valid first value, so the row must be refused without its
    // beginning having been written.
    EXPECT_THROW(
        writer.writeRow({text("A"), null, null, null, QStringLiteral("memo") + QChar(0) + u'.', null}), korvane::Error);
    // A refused row does not end the writer's work; only finish() does, after which both calls
    // below must throw.
    writer.writeRow({text("after the refused rows"), null, null, null, null, null});
    writer.finish();
    EXPECT_THROW(writer.writeRow({null, null, null, null, null, null}), korvane::Error);
    EXPECT_THROW(writer.finish(), korvane::Error);
    // the refused rows left nothing behind
    const Recordset read = readRecordset(bytes);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0][0], text("after the refused rows"));

    FullDevice full(qint64(100) * 1024);
    RecordsetWriter toFull(full, componentColumns());
    const std::vector<Value> row {text("BC847B"), null, null, null, QStringLiteral("d").repeated(1000), null};
    // The rows hold 1,000,000 bytes of memo text against room for 102,400. Buffering decides
    // whether the error appears in writeRow() or in finish(), so both are inside the check.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i)
                toFull.writeRow(row);
            toFull.finish();
        },
        korvane::Error);
}

} // namespace
