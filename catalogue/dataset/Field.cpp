/*
 * Converts values between what callers supply, what the table stores and what a column may hold,
 * and gives access to one column of the current row. A Field keeps no value of its own: reads and
 * writes go to its owner under the field's index, so the result follows whichever row is current.
 * checkedValue is the strict conversion and throws an Error for text that is too long or is no
 * date, while heldValue only brings a stored value to the column's type. The free functions supply
 * the character counting, date normalising and messages.
 */
#include "catalogue/dataset/Field.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QIODevice>

namespace korvane::dataset {

namespace {

// Accepts ASCII digits only, so a sign or a space gives -1. The caller must make sure that at +
// count lies within the text.
int digits(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// Counts a surrogate pair as one character and a lone surrogate also as one: "a" followed by an
// emoji of two UTF-16 units has size 3 and counts 2.
qsizetype characterCount(QStringView text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

// Steps by the same characters as characterCount, so the cut never splits a surrogate pair.
QString firstCharacters(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count && end < text.size(); ++taken)
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

// "yyyy-mm-ddThh:mm:ss", with an optional fraction (dropped) or a space for the T; a date alone
// gets midnight. A null QString for anything else. Written out by hand: imports check a date
// per row, and QDateTime's parser costs more than the rest of the row.
QString normalDateTime(const QString& text)
{
    const int size = int(text.size());
    // Refusing lengths 11 to 18 also keeps the fixed positions read below inside the text.
    if (size != 10 && size < 19)
        return {};
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')
        || !QDate::isValid(year, month, day))
        return {};
    if (size == 10)
        return text + QStringLiteral("T00:00:00");
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if ((text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')) || text[13] != QLatin1Char(':')
        || text[16] != QLatin1Char(':') || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return {};
    if (size > 19) {
        // A fraction has one to nine digits, which still fit an int. Size 20 is a bare dot,
        // refused separately because digits returns 0 for a count of 0.
        if (size > 29 || text[19] != QLatin1Char('.') || size == 20 || digits(text, 20, size - 20) < 0)
            return {};
    }
    // "2024-03-05 14:07:09.250" becomes "2024-03-05T14:07:09".
    QString normal = text.left(19);
    normal[10] = QLatin1Char('T');
    return normal;
}

// The count is passed separately, so start need only hold the beginning of the value; at most 60
// characters are quoted.
Error textTooLong(const db::FieldDef& field, qsizetype characters, const QString& start)
{
    return Error(
        QCoreApplication::translate("korvane::dataset", "%1 的值有 %2 个字符，而该列最多只能存 %3 个字符：“%4”")
            .arg(field.name)
            .arg(characters)
            .arg(field.size)
            .arg(firstCharacters(start, 60)));
}

Error fractionOfASecond(const db::FieldDef& field, const QString& dateTime)
{
    return Error(QCoreApplication::translate(
        "korvane::dataset", "“%1”带有不足一秒的部分，而 %2 列的日期和时间只到整秒（交换文件里也是如此）")
                     .arg(dateTime, field.name));
}

Error notADateTime(const db::FieldDef& field, const QString& start)
{
    return Error(QCoreApplication::translate("korvane::dataset", "“%1”不是 %2 列可以接受的日期和时间")
                     .arg(firstCharacters(start, 40), field.name));
}

// True without a dot or with only zeros after it: ".000" passes, ".050" does not. Nothing else
// about the text is checked.
bool inWholeSeconds(QStringView dateTime)
{
    const qsizetype dot = dateTime.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    for (qsizetype i = dot + 1; i < dateTime.size(); ++i)
        if (dateTime[i] != QLatin1Char('0'))
            return false;
    return true;
}

QVariant heldValue(const db::FieldDef& field, const QVariant& stored)
{
    if (stored.isNull())
        return stored;
    if (field.kind == db::FieldKind::Blob)
        return stored.typeId() == QMetaType::QByteArray ? stored : QVariant(stored.toString().toUtf8());
    return stored.typeId() == QMetaType::QString ? stored : QVariant(stored.toString());
}

Field::Field(Owner& dataset, int index, db::FieldDef def)
    : m_dataset(&dataset)
    , m_index(index)
    , m_def(std::move(def))
{ }

QVariant Field::value() const
{
    return m_dataset->currentValue(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

// Null and empty text both come back empty; isNull tells them apart. Blob bytes map one to one to
// the characters of the same value.
QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (m_def.kind == db::FieldKind::Blob)
        return QString::fromLatin1(v.toByteArray());
    return v.toString();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

qint64 Field::contentSize() const
{
    return m_dataset->currentContentSize(m_index);
}

QVariant Field::checkedValue(const QVariant& value) const
{
    if (value.isNull())
        return {};
    switch (m_def.kind) {
    case db::FieldKind::WideString: {
        const QString text = value.toString();
        const qsizetype characters = characterCount(text);
        // The limit is in characters, not UTF-16 units: a column of size 10 takes ten emoji that
        // fill 20 units.
        if (characters > m_def.size)
            throw textTooLong(m_def, characters, text);
        return text;
    }
    case db::FieldKind::Memo:
        return value.toString();
    case db::FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        // Trimmed first, because normalDateTime goes by exact length and positions.
        const QString text = value.toString().trimmed();
        const QString normal = normalDateTime(text);
        if (normal.isNull())
            throw notADateTime(m_def, text);
        return normal;
    }
    case db::FieldKind::Blob:
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    }
    return value;
}

void Field::setValue(const QVariant& value)
{
    m_dataset->setCurrentValue(m_index, value);
}

void Field::assign(const Field& source)
{
    setValue(source.value());
}

void Field::loadFromStream(QIODevice& stream)
{
    // Checked before reading, so a refused load leaves the stream unread.
    if (!m_dataset->isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    const QByteArray bytes = stream.readAll();
    if (m_def.kind == db::FieldKind::Memo)
        setValue(QString::fromUtf8(bytes));
    else
        setValue(bytes);
}

} // namespace korvane::dataset
