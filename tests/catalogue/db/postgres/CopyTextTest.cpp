#include "catalogue/db/postgres/CopyText.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using korvane::postgres::appendCopyEscaped;

namespace {

// The escaping as it was done a byte at a time, which the word-at-a-time pass must match.
void appendEscapedByteByByte(QByteArray& out, const char* text, qsizetype length)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
        case '\\':
            escaped = "\\\\";
            break;
        case '\t':
            escaped = "\\t";
            break;
        case '\n':
            escaped = "\\n";
            break;
        case '\r':
            escaped = "\\r";
            break;
        default:
            continue;
        }
        out.append(text + plain, i - plain);
        out.append(escaped, 2);
        plain = i + 1;
    }
    out.append(text + plain, length - plain);
}

// Both ways, each after the same bytes already in the buffer; the value is read from an offset
// into a larger buffer so that no word of it need be aligned.
void expectEscapedAsBefore(const QByteArray& value)
{
    for (int offset = 0; offset < 8; ++offset) {
        const QByteArray held = QByteArray(offset, 'x') + value;
        QByteArray before("row\t");
        QByteArray now("row\t");
        appendEscapedByteByByte(before, held.constData() + offset, value.size());
        appendCopyEscaped(now, held.constData() + offset, value.size());
        ASSERT_EQ(now, before) << "value " << value.toHex().constData() << " at offset " << offset;
    }
}

// What the rest of a value is made of: plain letters, all escapes, bytes the word test lets
// through to a look of their own though they need no escape, and bytes above ASCII.
const std::vector<char> fillers = {'a', '\\', '\n', '\x01', '\x0b', '\x0e', '\x7f', '\xff'};

} // namespace

TEST(CopyText, EveryByteInEveryPlaceOfAValueIsEscapedAsByteByByte)
{
    for (const char filler : fillers) {
        for (qsizetype length = 1; length <= 18; ++length) {
            for (qsizetype place = 0; place < length; ++place) {
                for (int byte = 0; byte < 256; ++byte) {
                    QByteArray value(length, filler);
                    value[place] = char(byte);
                    expectEscapedAsBefore(value);
                }
            }
        }
    }
}

TEST(CopyText, TwoBytesNeedingALookInAnyTwoPlacesAreEscapedAsByteByByte)
{
    const std::vector<char> looked = {'\\', '\t', '\n', '\r', '\0', '\x08', '\x0c', '\x0d', '\x0e', 'z'};
    for (qsizetype length = 2; length <= 18; ++length) {
        for (qsizetype first = 0; first < length; ++first) {
            for (qsizetype second = first + 1; second < length; ++second) {
                for (const char a : looked) {
                    for (const char b : looked) {
                        QByteArray value(length, 'a');
                        value[first] = a;
                        value[second] = b;
                        expectEscapedAsBefore(value);
                    }
                }
            }
        }
    }
}

TEST(CopyText, EmptyValueAppendsNothing)
{
    QByteArray out("kept");
    appendCopyEscaped(out, "", 0);
    EXPECT_EQ(out, QByteArray("kept"));
}

TEST(CopyText, LongValuesOfMixedBytesAreEscapedAsByteByByte)
{
    // Mostly plain, as values are, with escapes and other control bytes now and then.
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> pick(0, 63);
    const char rare[] = {'\\', '\t', '\n', '\r', '\0', '\x05', '\x0c', '\xc3'};
    for (const qsizetype length : {31, 64, 1000, 65537}) {
        QByteArray value(length, Qt::Uninitialized);
        for (char& c : value) {
            const int p = pick(random);
            c = p < 8 ? rare[p] : char('0' + p);
        }
        expectEscapedAsBefore(value);
    }
}
