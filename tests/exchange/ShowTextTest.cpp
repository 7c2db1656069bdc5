/*
 * Checks that showText, working from a decoded value, and appendShownText, working from UTF-8
 * bytes, give the same one-line form. A table of literal expectations is run through both, once as
 * text and once as bytes. The later tests take showText as the reference for appendShownText, on
 * invalid UTF-8 and on special characters at shifting positions, so they rest on the table having
 * settled what showText gives.
 */
#include "TestSupport.h"

using namespace korvane::exchange;
using namespace korvane::exchange::test;

namespace {

struct ShowCase
{
    const char* name;
    Value value;
    QString shown;

    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ShowCase> showCases()
{
    // A backslash in a text is doubled, so the text \N shows as \\N and cannot be taken for null,
    // which shows as \N. Octal escapes have three digits: byte 1 followed by the digit 7 gives
    // \0017. That literal is split because "\x017" would be read as a single escape. The stored
    // NUL is built from QChar(0) because text() takes a C string and would stop there.
    return {
        {"null", null, QStringLiteral("\\N")},
        {"empty", text(""), QString()},
        {"backslash N is not null", text("\\N"), QStringLiteral("\\\\N")},
        {"tab", text("a\tb"), QStringLiteral("a\\tb")},
        {"CR LF", text("one\r\ntwo"), QStringLiteral("one\\r\\ntwo")},
        {"lone CR and LF", text("\r\n\n\r"), QStringLiteral("\\r\\n\\n\\r")},
        {"backslashes", text("C:\\dir\\"), QStringLiteral("C:\\\\dir\\\\")},
        {"an escape sequence in octal", text("\x1b[31mred\x1b[0m"), QStringLiteral("\\033[31mred\\033[0m")},
        {"other C0 controls in octal", text("\x01\x07\x08\x0b\x0c\x1f"),
            QStringLiteral("\\001\\007\\010\\013\\014\\037")},
        {"a stored NUL in octal", QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("\\000x")},
        {"DEL in octal", text("a\x7f"), QStringLiteral("a\\177")},
        {"C1 controls as their UTF-8 bytes", text("\xc2\x80\xc2\x9b\xc2\x9f"),
            QStringLiteral("\\302\\200\\302\\233\\302\\237")},
        {"digits after an octal escape stay apart",
            text("\x01"
                 "7"),
            QStringLiteral("\\0017")},
        {"next to the controls that keep their letters", text("\t\x1b\n"), QStringLiteral("\\t\\033\\n")},
        {"the characters next to the C1 block as they are", text("~\xc2\xa0"), QString::fromUtf8("~\xc2\xa0")},
        {"quotes and markup as they are", text("'\"&<>"), QStringLiteral("'\"&<>")},
        {"non-ASCII as it is", text("\xED\x95\x9C \xF0\x9D\x9B\xBC"),
            QString::fromUtf8("\xED\x95\x9C \xF0\x9D\x9B\xBC")},
        {"spaces as they are", text("  "), QStringLiteral("  ")},
    };
}

class ShowText : public ::testing::TestWithParam<ShowCase>
{ };

TEST_P(ShowText, showsTheValueOnOneLine)
{
    EXPECT_EQ(showText(GetParam().value), GetParam().shown);
}

// The same form made from the value's UTF-8 bytes, as korvane-cli search writes it.
TEST_P(ShowText, showsTheSameFromTheBytes)
{
    // The text already in the array must survive, as the function appends and does not overwrite.
    QByteArray out("before");
    if (const Value& value = GetParam().value) {
        const QByteArray bytes = value->toUtf8();
        appendShownText(out, bytes.constData(), bytes.size());
    } else {
        // A null pointer stands for a null value. An empty text also has size 0, but constData()
        // of an empty QByteArray is not null, so the pointer alone tells \N from nothing.
        appendShownText(out, nullptr, 0);
    }
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("before") + GetParam().shown);
}

// Bytes that are not UTF-8 (SQLite stores what it is given) show as the text they decode to.
TEST(ShowTextBytes, ShowInvalidUtf8AsItsDecodedText)
{
    for (const QByteArray& bytes : {QByteArray("a\xff\tb"), QByteArray("\xc2"), QByteArray("\xc2\x9b\xe0\x80")}) {
        QByteArray out;
        appendShownText(out, bytes.constData(), bytes.size());
        EXPECT_EQ(out, showText(QString::fromUtf8(bytes)).toUtf8()) << bytes.toHex().toStdString();
    }
}

// A text read eight bytes at a time: a byte that needs a look of its own is found wherever it
// stands in a word, first, last or across two.
TEST(ShowTextBytes, FindsWhatNeedsALookAtEveryPlaceInAWord)
{
    const QByteArray specials[]
        = {"\t", "\r", "\n", "\\", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xc2\x85", "\xff", "\xe2\x82\xac"};
    for (const QByteArray& special : specials) {
        // Seventeen letters make two words and one byte more. At 7 a two-byte character such as
        // \xc3\xa9 fills bytes 7 and 8 and so straddles the first two words; at 17 it comes last.
        for (int at = 0; at <= 17; ++at) {
            const QByteArray bytes = QByteArray("abcdefghijklmnopq").insert(at, special);
            QByteArray out;
            appendShownText(out, bytes.constData(), bytes.size());
            EXPECT_EQ(out, showText(QString::fromUtf8(bytes)).toUtf8())
                << special.toHex().toStdString() << " at " << at;
        }
    }
    // The plain characters nearest those that need a look.
    const QByteArray edges(" ~[]0123456789");
    QByteArray out;
    appendShownText(out, edges.constData(), edges.size());
    EXPECT_EQ(out, edges);
}

INSTANTIATE_TEST_SUITE_P(
    Dump, ShowText, ::testing::ValuesIn(showCases()), [](const ::testing::TestParamInfo<ShowCase>& info) {
        std::string name;
        // isalnum is undefined for negative values other than EOF, hence the cast. GoogleTest
        // wants unique names, so two cases may not differ in punctuation alone.
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
