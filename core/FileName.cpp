/*
 * Carries file names between bytes and QString without loss, and builds absolute and displayable
 * names on that. fileNameFromBytes() stores each byte outside well-formed UTF-8 as a lone low
 * surrogate, and fileNameBytes() turns it back. Whatever looks for such a byte applies one test:
 * in the kept range and not preceded by a high surrogate. shownFileName() escapes control
 * characters only; kept bytes stay surrogates until readableNames() spells them out.
 */
#include "core/FileName.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace korvane {

namespace {

// Stands for byte 0x80, the last one for 0xFF. ASCII bytes need no place here, as sequenceLength()
// accepts each of them.
constexpr char16_t firstKeptByte = 0xDC80;
constexpr char16_t lastKeptByte = 0xDCFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes (RFC 3629: no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0 when there is none.
qsizetype sequenceLength(const unsigned char* bytes, qsizetype left)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    // Bounds of the second byte, narrowed for four leads: E0 9F would be overlong, ED A0 a
    // surrogate, F0 8F overlong and F4 90 past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is compared first, so a sequence cut off by the end of the name is refused before
    // its missing bytes are read.
    if (left < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
    }
    return length;
}

// C0, DEL and C1.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

bool isKeptByte(QChar c)
{
    return c.unicode() >= firstKeptByte && c.unicode() <= lastKeptByte;
}

} // namespace

QString fileNameFromBytes(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    qsizetype start = 0; // of the run of UTF-8 not yet added
    qsizetype at = 0;
    while (at < size) {
        const qsizetype length = sequenceLength(data + at, size - at);
        if (length > 0) {
            at += length;
            continue;
        }
        // The pending run goes in first to keep the order. Bytes 61 E9 62 give "a", then U+DCE9
        // (DC80 + 69), then "b".
        name += QString::fromUtf8(bytes.constData() + start, at - start);
        name += QChar(char16_t(firstKeptByte + (data[at] - 0x80)));
        // Steps over one byte only, so those after a broken lead are tried again as characters of
        // their own.
        start = ++at;
    }
    name += QString::fromUtf8(bytes.constData() + start, size - start);
    return name;
}

QByteArray fileNameBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at < name.size(); ++at) {
        // A low surrogate that ends a pair is part of a character, not a kept byte.
        if (!isKeptByte(name[at]) || (at > 0 && name[at - 1].isHighSurrogate()))
            continue;
        // The run holds no kept byte, which toUtf8() could not encode.
        bytes += QStringView(name).sliced(start, at - start).toUtf8();
        bytes += char(name[at].unicode() - firstKeptByte + 0x80);
        start = at + 1;
    }
    bytes += QStringView(name).sliced(start).toUtf8();
    return bytes;
}

bool qtCanOpen(const QString& name)
{
    for (qsizetype at = 0; at < name.size(); ++at) {
        // U+1F480 is stored as D83D DC80: its second half lies in the kept range, and only the
        // high surrogate before it tells them apart.
        if (isKeptByte(name[at]) && !(at > 0 && name[at - 1].isHighSurrogate()))
            return false;
    }
    return true;
}

QString readableNames(const QString& text)
{
    if (qtCanOpen(text))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (isKeptByte(c) && !(at > 0 && text[at - 1].isHighSurrogate()))
            shown += QStringLiteral("\\x%1").arg(c.unicode() - firstKeptByte + 0x80, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString absoluteFileName(const QString& name)
{
    // An empty name stays empty instead of becoming the current directory.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return name.isEmpty() ? name : QDir::cleanPath(name);
    QString here;
    // Given no buffer, getcwd() allocates one, which has to be freed here. Its bytes are decoded
    // like any name, so a current directory that is not UTF-8 survives.
    if (char* current = ::getcwd(nullptr, 0)) {
        here = fileNameFromBytes(QByteArray(current));
        std::free(current);
    } else {
        here = QDir::currentPath();
    }
    return QDir::cleanPath(here + QLatin1Char('/') + name);
}

QString controlsEscaped(const QString& name)
{
    if (std::none_of(name.begin(), name.end(), isControl))
        return name;
    QString shown;
    shown.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (!isControl(c))
            shown += c;
        else if (c == u'\t')
            shown += QLatin1String("\\t");
        else if (c == u'\n')
            shown += QLatin1String("\\n");
        else if (c == u'\r')
            shown += QLatin1String("\\r");
        else {
            // A C1 character takes two bytes: U+0085 is shown as \xc2\x85. Without the cast to
            // unsigned char, a negative char would print as ffffffc2.
            for (const char byte : QString(c).toUtf8())
                shown += QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

QString shownFileName(const QString& name)
{
    // Made absolute before escaping, so control characters in the current directory's name are
    // escaped too.
    return controlsEscaped(QDir::toNativeSeparators(absoluteFileName(name)));
}

QString folderOf(const QString& name)
{
    const QString absolute = absoluteFileName(name);
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    // /a/b gives /a. The slash is at 0 for /a and -1 for an empty name; both give the root.
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

} // namespace korvane
