#include "maintenance/ImportedValue.h"

#include "catalogue/dataset/Field.h"
#include "catalogue/db/Database.h"
#include "maintenance/exchange/TagScanner.h"

#include <QChar>

namespace korvane::maintenance {

namespace {

bool continues(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Characters (code points) of valid UTF-8, as the tables count them.
qsizetype characters(QByteArrayView utf8)
{
    qsizetype count = 0;
    for (const char byte : utf8)
        count += continues(byte) ? 0 : 1;
    return count;
}

// The first bytes of valid UTF-8, cut between characters: enough for the start a message shows.
QString start(QByteArrayView utf8)
{
    qsizetype end = std::min<qsizetype>(utf8.size(), qsizetype(4) * 64);
    while (end < utf8.size() && continues(utf8[end]))
        ++end;
    return exchange::detail::textFromUtf8(utf8.first(end));
}

// The code point of valid UTF-8 that begins at utf8[at], and how many bytes it takes.
char32_t codePointAt(QByteArrayView utf8, qsizetype at, qsizetype* length)
{
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const int bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = bytes == 1 ? lead : lead & (0x7F >> bytes);
    for (int i = 1; i < bytes; ++i)
        code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    *length = bytes;
    return code;
}

// Without the white space QString::trimmed() takes from either end.
QByteArrayView trimmed(QByteArrayView utf8)
{
    qsizetype begin = 0;
    qsizetype length = 0;
    while (begin < utf8.size() && QChar::isSpace(codePointAt(utf8, begin, &length)))
        begin += length;
    qsizetype end = utf8.size();
    while (end > begin) {
        qsizetype last = end - 1;
        while (last > begin && continues(utf8[last]))
            --last;
        if (!QChar::isSpace(codePointAt(utf8, last, &length)))
            break;
        end = last;
    }
    return utf8.sliced(begin, end - begin);
}

} // namespace

QVariant importedValue(const dataset::Field& field, std::optional<QByteArrayView> utf8)
{
    if (!utf8)
        return {};
    // A text of more bytes than this is long: it is checked in its bytes, never copied whole.
    constexpr qsizetype shortText = 4096;
    switch (field.kind()) {
    case db::FieldKind::Memo:
        return QVariant::fromValue(db::Utf8Text {QByteArray::fromRawData(utf8->data(), utf8->size())});
    case db::FieldKind::WideString:
        // Of more characters than the column holds, as no character takes more than four bytes.
        if (utf8->size() > 4 * qsizetype(field.size()))
            throw dataset::textTooLong(field.def(), characters(*utf8), start(*utf8));
        // A text the column holds is the post's text as it is: its bytes go to the engine without
        // a conversion there and back. One it does not hold is refused by the post's check.
        if (characters(*utf8) <= qsizetype(field.size()))
            return QVariant::fromValue(db::Utf8Text {QByteArray::fromRawData(utf8->data(), utf8->size())});
        break;
    case db::FieldKind::DateTime: {
        if (utf8->size() > shortText) {
            utf8 = trimmed(*utf8);
            // A date and time is far shorter.
            if (utf8->size() > shortText)
                throw dataset::notADateTime(field.def(), start(*utf8));
        }
        const QString text = exchange::detail::textFromUtf8(*utf8);
        QVariant checked = field.checkedValue(text);
        // Cut to the second it would be another time; ADO's files, which export writes, keep
        // none of a date and time's fraction either.
        const QString dateTime = text.trimmed();
        if (!dataset::inWholeSeconds(dateTime))
            throw dataset::fractionOfASecond(field.def(), dateTime);
        return checked;
    }
    case db::FieldKind::Blob:
        break;
    }
    return field.checkedValue(exchange::detail::textFromUtf8(*utf8));
}

} // namespace korvane::maintenance
