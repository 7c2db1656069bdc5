/*
 * Checks the CSV form of component rows in both directions: the exact bytes CsvWriter puts out,
 * and the rows, line numbers, unknown columns and refusals that reading gives. Most inputs are
 * read from memory; the later tests go through real files and a FIFO to cover limits and paths.
 * The helper that runs the writer also supplies input for the reader, so a change to the written
 * form shows up in several tests at once.
 */
#include "QtPrinters.h"
#include "core/Error.h"
#include "maintenance/csv/CsvReader.h"
#include "maintenance/csv/CsvWriter.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "support/FifoWriter.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace korvane;
using exchange::Value;

namespace {

// Runs a whole CsvWriter over a buffer in memory. The columns are fixed to the component ones, so
// a row lists its six values in the order of the header: type, marking, package, function,
// description, update.
QByteArray written(const std::vector<std::vector<Value>>& rows)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    csv::CsvWriter writer(buffer, exchange::componentColumns());
    for (const auto& row : rows)
        writer.writeRow(row);
    // The bytes are complete only after finish(). With no rows they must still hold the header,
    // since the reader refuses an empty file and the round trip below includes a table without
    // rows.
    writer.finish();
    return bytes;
}

std::vector<std::vector<Value>> rowsOf(const csv::CsvTable& table)
{
    return table.recordset.rows;
}

// Makes a value that is present, even for "": an empty text is not the same as std::nullopt, and
// the tests depend on the two staying apart.
Value text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const std::vector<exchange::Column> components = exchange::componentColumns();

} // namespace

TEST(CsvFormTest, WritesAByteOrderMarkTheHeaderAndCrlfWithQuotesOnlyWhereNeeded)
{
    const QByteArray bytes = written({
        {text("BC847B"), text("1F"), text("SOT-23"), text("NPN, 45V"), text("say \"hi\"\r\nnext"),
            text("2020-01-02T03:04:05")},
        {text("A"), std::nullopt, text(""), std::nullopt, text("line\nbreak"), std::nullopt},
    });
    // A null leaves nothing between its commas while an empty text is written as "", which is how
    // the reader can tell them apart. The literal is split after the byte order mark because a hex
    // escape takes in every hex digit that follows, and the E of E_TYPE is one.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "E_TYPE,E_MARKING,E_PACKAGE,E_FUNCTION,E_DESCRIPTION,E_UPDATE\r\n"
                                "BC847B,1F,SOT-23,\"NPN, 45V\",\"say \"\"hi\"\"\r\nnext\",2020-01-02 03:04:05\r\n"
                                "A,,\"\",,\"line\nbreak\",\r\n"));
}

// Whatever the writer wrote, the reader gives back: nulls, empty texts, every character that
// needs quotes, and text of any script; a date and time as the writer wrote it.
TEST(CsvFormTest, ReadsBackWhatTheWriterWrote)
{
    const std::vector<std::vector<Value>> cases[] = {
        {},
        {{text("T"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {{text("T,1"), text("\"q\""), text(""), text("a\rb"), text("c\r\nd\ne"), text("2020-01-02T03:04:05")}},
        {{text("三极管"), text("1F"), text(" spaced "), text("\"\""), text(","), std::nullopt},
            {text(""), text(""), text(""), text(""), text(""), std::nullopt}},
    };
    for (const auto& rows : cases) {
        const csv::CsvTable table = csv::readCsv(written(rows), components);
        std::vector<std::vector<Value>> expected = rows;
        for (auto& row : expected) {
            // Index 10 is the T in 2020-01-02T03:04:05, which the writer turns into a space. A
            // null date has nothing to replace.
            if (row[5])
                row[5]->replace(10, 1, QLatin1Char(' '));
        }
        EXPECT_EQ(rowsOf(table), expected);
        EXPECT_TRUE(table.unknownColumns.isEmpty());
    }
}

TEST(CsvFormTest, FindsColumnsByTheirNamesInAnyOrderAndCase)
{
    struct Case
    {
        const char* file;
        std::vector<std::vector<Value>> rows;
        QStringList unknown;
        std::vector<int> lines;
    };
    // Puts the arguments at their places in the component order, whatever order the file has;
    // function and description stay null in these cases.
    const auto row = [](const Value& type, const Value& marking, const Value& package = std::nullopt,
                         const Value& update = std::nullopt) {
        return std::vector<Value> {type, marking, package, std::nullopt, std::nullopt, update};
    };
    const Case cases[] = {
        {"E_TYPE,E_MARKING\r\nA,1\r\n", {row(text("A"), text("1"))}, {}, {2}},
        {"e_marking,E_Type\nX,T\n", {row(text("T"), text("X"))}, {}, {2}},
        {"\xEF\xBB\xBF"
         "Note,e_type, E_PACKAGE ,note,Other\rn,A,P,m,o\r",
            {row(text("A"), std::nullopt, text("P"))}, {QStringLiteral("Note"), QStringLiteral("Other")}, {2}},
        // Fewer values than names: the rest are null; blank lines are no rows.
        {"E_TYPE,E_MARKING,E_PACKAGE\r\n\r\nA\r\n\r\nB,2\r\n",
            {row(text("A"), std::nullopt), row(text("B"), text("2"))}, {}, {3, 5}},
        // A quoted line break counts as a line; the last line needs no end.
        {"E_UPDATE,E_TYPE\r\n2020-01-02T03:04:05,\"a\r\nb\"\r\n2020-01-02 03:04:05,c",
            {row(text("a\r\nb"), std::nullopt, std::nullopt, text("2020-01-02T03:04:05")),
                row(text("c"), std::nullopt, std::nullopt, text("2020-01-02 03:04:05"))},
            {}, {2, 4}},
        {"E_TYPE,\r\nA,\r\n", {row(text("A"), std::nullopt)}, {}, {2}},
    };
    for (const Case& c : cases) {
        const csv::CsvTable table = csv::readCsv(QByteArray(c.file), components);
        EXPECT_EQ(rowsOf(table), c.rows) << c.file;
        EXPECT_EQ(table.unknownColumns, c.unknown) << c.file;
        EXPECT_EQ(table.rowLines, c.lines) << c.file;
    }
}

TEST(CsvFormTest, AFaultyFileIsRefusedNamingTheLine)
{
    struct Case
    {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"", "CSV 文件第 1 行：文件是空的"},
        {"E_MARKING,E_PACKAGE\r\nA,B\r\n", "CSV 文件第 1 行：首行的列名中没有 E_TYPE"},
        {"E_TYPE,e_type\r\nA,B\r\n", "CSV 文件第 1 行：首行中列 E_TYPE 出现了两次"},
        {"E_TYPE,E_MARKING\r\nA,B\r\nC,D,E\r\n", "CSV 文件第 3 行：这一行的值比首行的 2 个列名多"},
        {"E_TYPE\r\nA\r\n\"B\r\nC\r\n", "CSV 文件第 3 行：这一行开始的带引号的值到文件末尾也没有结束"},
        {"E_TYPE\r\nA\r\n\"B\"x\r\n", "CSV 文件第 3 行：带引号的值之后应当是逗号或行尾"},
        {"E_TYPE\r\nA\r\nB\xff\r\n", "CSV 文件第 3 行：文本不是有效的 UTF-8（字节 0xff）"},
        {"E_TYPE\nA\n\nB\0\n", "CSV 文件第 4 行：文本中有 NUL 字符"},
    };
    for (const Case& c : cases) {
        // strlen stops at the NUL inside the last case, so two bytes are added there: the NUL
        // itself and the line feed after it. Another case with a NUL needs the same tail or its
        // own length.
        const QByteArray bytes(
            c.file, qsizetype(std::strlen(c.file) + (QByteArrayView(c.reason).contains("NUL") ? 2 : 0)));
        try {
            csv::readCsv(bytes, components);
            ADD_FAILURE() << "read: " << c.file;
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.reason))) << error.message().toStdString();
        }
    }
}

TEST(CsvFormTest, AFileIsReadWithinTheLimitsOfAnExchangeFileAndNamedInItsFaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parts.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("E_TYPE\r\n\"A\r\n");
    file.close();
    try {
        csv::readCsvFile(path, components);
        ADD_FAILURE();
    } catch (const UnreadableFile&) {
        // UnreadableFile is for a file that cannot be read at all, like the missing file and the
        // folder below; a fault in the contents must come as another Error.
        ADD_FAILURE() << "the file could be read";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("CSV 文件 %1 第 2 行：这一行开始的带引号的值到文件末尾也没有结束").arg(path));
    }
    EXPECT_THROW(csv::readCsvFile(dir.filePath(QStringLiteral("none.csv")), components), UnreadableFile);
    EXPECT_THROW(csv::readCsvFile(dir.path(), components), UnreadableFile);
}

// The file is read a piece at a time: whatever the size of the pieces, and wherever a piece
// ends (within a quoted line break, between the two quotes of one, inside a character), the
// rows, their lines and the faults are the same.
TEST(CsvFormTest, AnySizeOfPieceReadsTheSame)
{
    // The value of 5000 characters is longer than the largest piece, 4096, so it is cut at every
    // size. The bytes added at the end give blank lines and a short row closed by a lone CR.
    const QByteArray good
        = written({
              {text("三极管,\"x\""), text(""), text("SOT-323"), text("line\nbreak"), text("cr\r\nlf"),
                  text("2020-01-02T03:04:05")},
              {text("B"), std::nullopt, text("\"\""), text(","), std::nullopt, std::nullopt},
              {text("C"), text("1"), std::nullopt, std::nullopt, QString(5000, QLatin1Char('x')), std::nullopt},
          })
          + "\r\n\r\nD,2\r";
    const QByteArray bad = QByteArray("E_TYPE,E_MARKING\r\nA,\"1\r\n2\"\r\nB\xff,3\r\n");
    const csv::CsvTable whole = csv::readCsv(good, components);
    ASSERT_EQ(whole.recordset.rows.size(), 4u);
    for (const qsizetype piece : {1, 2, 3, 5, 7, 64, 4096}) {
        const csv::CsvTable table = csv::detail::readCsv(good, components, piece);
        EXPECT_EQ(rowsOf(table), rowsOf(whole)) << piece;
        EXPECT_EQ(table.rowLines, whole.rowLines) << piece;
        try {
            csv::detail::readCsv(bad, components, piece);
            ADD_FAILURE() << piece;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), QStringLiteral("CSV 文件第 4 行：文本不是有效的 UTF-8（字节 0xff）")) << piece;
        }
    }
}

// The limits of an exchange file: a file larger than it is refused unread; a FIFO is read only
// where streams are, to its end.
TEST(CsvFormTest, AFileLargerThanTheLimitIsRefusedAndAFifoReadOnlyWhereStreamsAre)
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.csv"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The contents are valid CSV, so only the size can be the reason for the refusal.
    file.write("E_TYPE\r\nA\r\n");
    ASSERT_TRUE(file.resize(exchange::maxFileBytes + 1)); // sparse: it takes no room on the disk
    file.close();
    try {
        csv::readCsvFile(large, components);
        ADD_FAILURE();
    } catch (const UnreadableFile& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("超过上限"))) << error.message().toStdString();
    }

    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nothing writes to the FIFO yet. A plain blocking open for reading would wait here for a
    // writer, so the refusal has to come without one.
    EXPECT_THROW(csv::readCsvFile(fifo, components), UnreadableFile);
    const QByteArray content
        = written({{text("A,1"), text("1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    // The writer has to exist before the read begins, because the reader needs its bytes and then
    // its end.
    korvane::testing::FifoWriter writer(fifo, content, false);
    const csv::CsvTable table = csv::readCsvFile(fifo, components, Streams::Read);
    EXPECT_EQ(rowsOf(table), rowsOf(csv::readCsv(content, components)));
    EXPECT_EQ(writer.finish(), content.size());
}
