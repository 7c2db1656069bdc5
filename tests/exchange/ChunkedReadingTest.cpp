/*
 * Checks that an exchange file gives the same recordset, or the same refusal, however its bytes
 * are cut into pieces. Each input is first read in one piece, and that outcome is the measure for
 * every smaller size. Refusals are turned into values, so readings and messages are compared by
 * one function. Files and a FIFO are then held against the reading from memory, and values of many
 * megabytes are checked on their own at the end.
 */
#include "TestSupport.h"
#include "support/FifoWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <variant>

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

// A read's outcome: the recordset, or the message of its refusal.
using Outcome = std::variant<Recordset, QString>;

// Only a korvane::Error becomes an outcome. Any other exception leaves the helper and fails the
// test, so it cannot pass for a refusal.
Outcome readInPieces(const QByteArray& bytes, qsizetype chunkBytes)
{
    try {
        return detail::readRecordset(bytes, chunkBytes);
    } catch (const korvane::Error& error) {
        return error.message();
    }
}

// Does the same for a path. Its refusals name the file, so they are not equal to those of the same
// bytes read from memory.
Outcome readFileInPieces(const QString& path, korvane::Streams streams, qsizetype chunkBytes)
{
    try {
        return detail::readRecordsetFile(path, maxFileBytes, streams, chunkBytes);
    } catch (const korvane::Error& error) {
        return error.message();
    }
}

// Gives only the counts of a recordset, which keeps failure output short when the values are huge.
std::string describe(const Outcome& outcome)
{
    if (const auto* message = std::get_if<QString>(&outcome))
        return "refused: " + message->toStdString();
    const auto& read = std::get<Recordset>(outcome);
    return "read: " + std::to_string(read.columns.size()) + " columns, " + std::to_string(read.rows.size()) + " rows";
}

bool same(const Outcome& a, const Outcome& b)
{
    // Both must hold the same alternative before the gets below, since std::get throws on the
    // wrong one. A reading never equals a refusal.
    if (a.index() != b.index())
        return false;
    if (const auto* message = std::get_if<QString>(&a))
        return *message == std::get<QString>(b);
    const auto& x = std::get<Recordset>(a);
    const auto& y = std::get<Recordset>(b);
    return x.columns == y.columns && x.rows == y.rows;
}

// Pieces so small that every sequence, line break, name, value and mark is cut somewhere.
constexpr qsizetype pieceSizes[] = {1, 2, 3, 7, 64};

// The outcome of reading the whole in one piece, which every size of piece must give too.
Outcome expectSameInEveryPieceSize(const QByteArray& bytes)
{
    // One more than the size puts everything in one piece and keeps the piece size above zero for
    // empty input.
    Outcome whole = readInPieces(bytes, bytes.size() + 1);
    for (const qsizetype size : pieceSizes) {
        const Outcome pieces = readInPieces(bytes, size);
        EXPECT_TRUE(same(pieces, whole)) << "pieces of " << size << " bytes: " << describe(pieces)
                                         << "\n   in one piece: " << describe(whole);
    }
    return whole;
}

// An empty string means the input was read, so callers can test isEmpty() in place of the
// alternative.
QString refusal(const Outcome& outcome)
{
    const auto* message = std::get_if<QString>(&outcome);
    return message ? *message : QString();
}

// ADD_FAILURE is used here because the ASSERT macros return without a value and so do not compile
// in a function that returns one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open " << path.toStdString();
    return file.readAll();
}

// A row of the two-column document with a value of the given length: references, multi-byte
// characters and line breaks all through it.
QByteArray longValueRow(int length)
{
    // Whole parts are added until the length is reached, so the value may run a little over it but
    // never ends inside a reference or a character.
    QByteArray value;
    const QByteArray parts[] = {"&amp;", "\xE4\xB8\xAD", "\r\n", "&#x1D6FC;", "x", "\xF0\x9D\x9B\xBC", "\r", "&lt;"};
    for (int i = 0; value.size() < length; ++i)
        value += parts[i % std::size(parts)];
    return "\t<z:row A='" + value + "' B='after'/>\r\n";
}

// As many columns as Access allows and rows that name none of them: few bytes, many cells.
QByteArray manyCellsDocument(int rows)
{
    QByteArray columns;
    for (int i = 1; i <= maxColumns; ++i)
        columns
            += "<s:AttributeType name='C" + QByteArray::number(i) + "' rs:number='" + QByteArray::number(i) + "'/>\n";
    // A row here is 8 bytes. The 12,000 rows asked for below take 96,000 bytes but stand for
    // 12,000 times maxColumns cells.
    QByteArray data;
    for (int i = 0; i < rows; ++i)
        data += "<z:row/>";
    return document("<s:Schema id='RowsetSchema'><s:ElementType name='row'>\n" + columns
                    + "</s:ElementType></s:Schema>\n<rs:data>\n" + data + "\n</rs:data>\n");
}

TEST(ChunkedReading, fixturesAndSamplesReadTheSameInEveryPieceSize)
{
    KORVANE_NEED_FIXTURES("ado-xml");
    QStringList files;
    const QDir fixtures(korvane::test::fixtureFolder("ado-xml"));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.xml"), QStringLiteral("*.ktz")}, QDir::Files))
        files << fixtures.filePath(name);
    // Checked before the sample is added; afterwards the list could not be empty, and a folder
    // without fixtures would go unnoticed.
    ASSERT_FALSE(files.isEmpty());
    files << samplePath();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = fileBytes(path);
        const Outcome whole = expectSameInEveryPieceSize(bytes);
        EXPECT_TRUE(std::holds_alternative<Recordset>(whole)) << describe(whole);
        // In the encodings ADO may use, the same rows.
        for (const QByteArray& encoded : {"\xEF\xBB\xBF" + bytes, utf16LeWithMark(bytes)}) {
            const Outcome other = expectSameInEveryPieceSize(encoded);
            EXPECT_TRUE(same(other, whole)) << describe(other);
        }
        // Read from the file itself, a piece at a time.
        for (const qsizetype size : {qsizetype(7), detail::chunkBytes}) {
            // Called directly and not through readFileInPieces, so a refusal ends the test with
            // its exception.
            const Recordset fromFile = detail::readRecordsetFile(path, maxFileBytes, korvane::Streams::Refused, size);
            EXPECT_TRUE(same(fromFile, whole)) << size;
        }
    }
}

TEST(ChunkedReading, everyCutOfADocumentIsRefusedAlikeInEveryPieceSize)
{
    // Holds all three kinds of line break, a named and a numeric reference, characters of three
    // and four bytes, a comment and a processing instruction, so the cuts below fall inside each
    // of them.
    const QByteArray full
        = twoColumnDocument("<rs:data>\r\n\t<z:row A='\xE4\xB8\xAD&amp;&#x1D6FC;' B='2'/>\n"
                            "<!-- a note --><?pi x?>\r<z:row A='\xF0\x9D\x9B\xBC'/>\r\n</rs:data>\r\n");
    // The full document must read; otherwise the refusals of its cuts would prove nothing.
    ASSERT_TRUE(std::holds_alternative<Recordset>(expectSameInEveryPieceSize(full)));
    for (const QByteArray& encoded : {full, utf16LeWithMark(full)}) {
        // Starts at the empty input and stops one byte short of the whole, which would be read. In
        // UTF-16 every second cut also splits a code unit.
        for (qsizetype length = 0; length < encoded.size(); ++length) {
            SCOPED_TRACE(length);
            const Outcome cut = expectSameInEveryPieceSize(encoded.first(length));
            EXPECT_FALSE(refusal(cut).isEmpty());
        }
    }
}

// Each case's refusal, or its reading, is the same in every size of piece; expected is part of
// the message the whole gives, empty for a file that is read.
TEST(ChunkedReading, damagedAndUnusualInputsGiveTheSameOutcome)
{
    const QByteArray rows = twoColumnDocument("<rs:data>\r\n\t<z:row A='1'/>\r\n</rs:data>\r\n");
    QByteArray wrongEnd = twoColumnDocument("<rs:data>\r\n\t<z:row A='1'/>\r\n</rs:insert>\r\n");
    QByteArray longComment = "<!--" + QByteArray(5000, '-') + "x-->" + rows;
    QByteArray manyRows;
    for (int i = 0; i < 300; ++i)
        manyRows += "\t<z:row A='" + QByteArray::number(i) + "'/>\r\n";
    QByteArray manyOpen = twoColumnDocument("<rs:data>\r\n" + manyRows);
    manyOpen.chop(int(std::strlen("</xml>")));
    QByteArray utf16Pair = utf16LeWithMark(twoColumnDocument("<rs:data><z:row A='\xF0\x9D\x9B\xBC'/></rs:data>"));
    QByteArray lonePair = utf16Pair;
    // U+1D6FC is the pair D835 DEFC, stored low byte first as 35 D8 FC DE. The search finds the
    // first half, and the two bytes after it become a plain x, which leaves that half alone.
    const qsizetype surrogate = lonePair.indexOf("\x35\xD8");
    lonePair[surrogate + 2] = 'x';
    lonePair[surrogate + 3] = 0;

    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"a value of 100,000 bytes", twoColumnDocument("<rs:data>\r\n" + longValueRow(100000) + "</rs:data>\r\n"), ""},
        {"a name of 10,000 bytes",
            twoColumnDocument("<rs:data><z:row " + QByteArray(10000, 'n') + "='1' A='2'/></rs:data>"), ""},
        {"a long comment before the root", longComment, ""},
        {"a comment that never ends", "<xml><!-- " + QByteArray(3000, 'c'), "第 1 行：注释没有结束"},
        {"a processing instruction that never ends", rows + "<?x " + QByteArray(3000, 'p'), "处理指令没有结束"},
        {"the mark of UTF-8", "\xEF\xBB\xBF" + rows, ""},
        {"the mark of UTF-8 alone", "\xEF\xBB\xBF", "它的开头不是标签"},
        {"part of the mark of UTF-8", "\xEF\xBB", "不是有效的 UTF-8（字节 0xef）"},
        {"the mark of UTF-16 alone", "\xFF\xFE", "它的开头不是标签"},
        {"UTF-16 with a pair of surrogates", utf16Pair, ""},
        {"UTF-16 of an odd length", utf16LeWithMark(rows) + 'x', "字节数却是奇数"},
        {"UTF-16 with a lone surrogate", lonePair, "第 11 行：UTF-16 文本中有残缺的代理对"},
        {"UTF-16 ending in half a pair", utf16LeWithMark(rows) + "\x3D\xD8", "残缺的代理对"},
        {"UTF-16 ending in half a pair and an odd byte", utf16LeWithMark(rows) + "\x3D\xD8x", "字节数却是奇数"},
        {"UTF-16 with a NUL", utf16LeWithMark(rows + QByteArray(1, '\0')), "第 14 行：文本中有 NUL 字符"},
        {"big-endian UTF-16", "\xFE\xFF" + rows, "大端序"},
        {"UTF-16 without its mark", QByteArray("<\0x\0", 4), "没有字节顺序标记"},
        {"ADO's binary form", QByteArray("\x01\x02TG!", 6) + rows, "ADTG"},
        {"an empty file", "", "交换文件是空的。"},
        {"white space only", " \r\n\t", "它的开头不是标签"},
        {"text before the first tag", "  hello <xml/>", "它的开头不是标签"},
        {"text between tags", twoColumnDocument("<rs:data>\r\n" + QByteArray(100, 'w') + "</rs:data>"),
            "第 12 行：标签之外有文本"},
        {"a NUL after a fault of the document", wrongEnd + "\r\n" + QByteArray(1, '\0'), "第 15 行：文本中有 NUL"},
        {"bytes that are not UTF-8 after a NUL and a fault",
            QByteArray("<xml>\0</y>\n", 11) + QByteArray(200, ' ') + "\xC3\x28",
            "第 2 行：文本不是有效的 UTF-8（字节 0xc3）"},
        {"a sequence cut by the end", rows + "\xE4\xB8", "不是有效的 UTF-8（字节 0xe4）"},
        {"an overlong sequence", rows + "\xE0\x80\xAF", "不是有效的 UTF-8（字节 0xe0）"},
        {"the wrong end tag", wrongEnd, "第 13 行：应结束第 11 行开始的 <rs:data>，却遇到 </rs:insert>"},
        {"the end inside an element opened long before", manyOpen,
            "第 312 行：文件在第 11 行开始的 <rs:data> 之内就结束了"},
        {"the end inside a tag", rows.first(rows.indexOf("A='1'")), "第 12 行：文件在标签 <z:row> 之内就结束了"},
        {"the end inside a value", twoColumnDocument("<rs:data><z:row A='" + QByteArray(500, 'v')), "结束引号"},
        {"a schema fault found at its end",
            document("<s:Schema><s:ElementType name='row'>\r\n<s:AttributeType name='A' rs:number='1'/>\r\n"
                     "<s:AttributeType name='B' rs:number='1'/>\r\n"
                     + QByteArray(3000, ' ') + "</s:ElementType></s:Schema><rs:data/>"),
            "第 7 行：有两列的 rs:number 都是 1"},
        {"more cells than the file's size allows", manyCellsDocument(12000), "行数超过了这样大小的文件所能容纳的行数"},
    };
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("case.ktz"));
    const QString fifo = folder.filePath(QStringLiteral("fifo.ktz"));
    // One file and one FIFO serve all the cases: the file is truncated for each, and each FIFO
    // writer is finished before the next case starts.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = expectSameInEveryPieceSize(c.bytes);
        const QString expected = QString::fromUtf8(c.expected);
        if (expected.isEmpty())
            EXPECT_TRUE(std::holds_alternative<Recordset>(whole)) << describe(whole);
        else
            EXPECT_TRUE(refusal(whole).contains(expected)) << describe(whole);

        // From a file, and from a FIFO whose size nobody knows, the same, the file named.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        // Closing flushes what QFile still buffers, so the reads below find all the bytes.
        out.close();
        const Outcome fromFile = readFileInPieces(file, korvane::Streams::Refused, detail::chunkBytes);
        EXPECT_TRUE(same(readFileInPieces(file, korvane::Streams::Refused, 7), fromFile));
        korvane::testing::FifoWriter writer(fifo, c.bytes, false);
        const Outcome fromFifo = readFileInPieces(fifo, korvane::Streams::Read, 7);
        // Holds for refused inputs too: the writer must be able to hand over all its bytes even
        // when the fault is near the start.
        EXPECT_EQ(writer.finish(), c.bytes.size());
        if (const auto* read = std::get_if<Recordset>(&whole)) {
            EXPECT_TRUE(same(fromFile, *read)) << describe(fromFile);
            EXPECT_TRUE(same(fromFifo, *read)) << describe(fromFifo);
        } else {
            // The refusal from memory names no file, so the path is looked for here, and the
            // FIFO's message must equal the file's once the path is exchanged. That includes the
            // refusal for too many cells, although a FIFO has no size to ask for.
            EXPECT_TRUE(refusal(fromFile).contains(QLatin1Char(' ') + file + QLatin1Char(' '))) << describe(fromFile);
            EXPECT_EQ(refusal(fromFifo), QString(refusal(fromFile)).replace(file, fifo));
        }
    }
}

// A long value is read whole, whatever the pieces.
TEST(ChunkedReading, aLongValueIsReadWhole)
{
    const QByteArray row = longValueRow(100000);
    // Pieces of 3 bytes cut every four-byte character and the longer references.
    const Recordset read = detail::readRecordset(twoColumnDocument("<rs:data>" + row + "</rs:data>"), 3);
    ASSERT_EQ(read.rows.size(), std::size_t(1));
    const Value value = read.rows[0][0];
    ASSERT_TRUE(value.has_value());
    // One round of the parts is 29 bytes and reads as 11 UTF-16 units, so 100,000 bytes give
    // nearly 38,000. The bound leaves some room but would catch a value that was cut short.
    EXPECT_GE(value->size(), 30000);
    EXPECT_TRUE(value->startsWith(QString::fromUtf8("&\xE4\xB8\xAD\r\n\xF0\x9D\x9B\xBCx")));
    // The attribute after the long value must still be read in its own place.
    EXPECT_EQ(read.rows[0][1], text("after"));
}

} // namespace

namespace {

// The pieces of a long text, as the file spells them and as the value reads, over 16 MiB: the
// room a tag and a row of such a value take is given back once the row is read.
struct LongText
{
    // As written in the XML, with references; the other field holds the same text decoded, with
    // its line breaks kept.
    QByteArray spelt;
    QString read;
};

// The seed makes the values differ, so a value that lands in the wrong row or column is noticed.
// Each repeat holds exactly one line break, and the line worked out for the later fault relies on
// that.
LongText longText(char seed, int repeats)
{
    const QByteArray spelt = QByteArray(1, seed) + "&amp;&#x4E2D;\r\n\xF0\x9D\x9B\xBC-";
    const QString read = QString(QLatin1Char(seed)) + QString::fromUtf8("&\xE4\xB8\xAD\r\n\xF0\x9D\x9B\xBC-");
    return {spelt.repeated(repeats), read.repeated(repeats)};
}

} // namespace

// Rows of values longer than the reader keeps room for read as rows of short values do: plain,
// edited with a long value laid over a long original, new, deleted, and the rows after them. A
// fault after them is still told at its line.
TEST(ChunkedReading, valuesLongerThanTheRoomKeptReadAsShortOnes)
{
    constexpr int repeats = 1 << 20; // 17 MiB of text a value
    const LongText a = longText('a', repeats);
    const LongText b = longText('b', repeats);
    const LongText c = longText('c', repeats);
    const QByteArray data = "<rs:data>\r\n<z:row A='" + a.spelt + "' B='1'/>\r\n<rs:update><rs:original><z:row A='"
                            + b.spelt + "' B='2'/></rs:original><z:row B='" + c.spelt
                            + "'/></rs:update>\r\n<rs:insert><z:row B='" + a.spelt
                            + "'/></rs:insert>\r\n<rs:delete><z:row A='" + b.spelt
                            + "'/></rs:delete>\r\n<z:row A='short' B='3'/>\r\n</rs:data>\r\n";
    const Recordset read = detail::readRecordset(twoColumnDocument(data), detail::chunkBytes);
    // Five entries give four rows, because the deleted one is left out.
    ASSERT_EQ(read.rows.size(), std::size_t(4));
    EXPECT_TRUE(read.rows[0] == std::vector<Value>({a.read, text("1")}));
    // The edited row keeps A from its original, which the new values do not name, while B changes
    // from 2 to the long text.
    EXPECT_TRUE(read.rows[1] == std::vector<Value>({b.read, c.read}));
    // The inserted row names only B, so its A is null and must not keep the long text of a row
    // before it.
    EXPECT_TRUE(read.rows[2] == std::vector<Value>({null, a.read}));
    EXPECT_TRUE(read.rows[3] == std::vector<Value>({text("short"), text("3")}));
    ASSERT_TRUE(read.rows[0].utf8(0).has_value());
    EXPECT_EQ(read.rows[0].utf8(0)->toByteArray(), a.read.toUtf8());
    // A null has no UTF-8 form either, which sets it apart from an empty text.
    EXPECT_FALSE(read.rows[2].utf8(0).has_value());

    // Each long value holds a million line breaks, which the line of a later fault counts.
    const QByteArray faulty = twoColumnDocument("<rs:data>\r\n<z:row A='" + a.spelt + "'/>\r\n<z:row A='x' A='y'/>");
    const int firstRow = int(twoColumnDocument("<rs:data>\r\n").count('\n')) + 1;
    const int line = firstRow + repeats + 1;
    try {
        detail::readRecordset(faulty, detail::chunkBytes);
        ADD_FAILURE() << "read";
    } catch (const korvane::Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("第 %1 行").arg(line))) << error.message().toStdString();
    }
}
