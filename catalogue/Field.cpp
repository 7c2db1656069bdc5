/*
 * Gives typed access to one column of a dataset's current row. A field holds no value itself:
 * reads and writes go through the dataset under the field's index, so the same object follows the
 * cursor from row to row. The conversions between text, bytes and the stored form depend on the
 * column's kind.
 */
#include "catalogue/Field.h"

#include "catalogue/Dataset.h"
#include "catalogue/Error.h"

#include <QDateTime>
#include <QIODevice>

namespace korvane::catalogue {

Field::Field(Dataset& dataset, int index, FieldDef def)
    : m_dataset(&dataset)
    , m_index(index)
    , m_def(std::move(def))
{
}

QVariant Field::value() const
{
    return m_dataset->currentValue(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    // Latin-1 maps each byte to one character, so no blob content fails to decode: byte 0xE9
    // becomes U+00E9.
    if (m_def.kind == FieldKind::Blob)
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

// Returns the value in the form its column kind stores, or throws Error; a null skips every check
// and comes back as an invalid QVariant.
QVariant Field::checkedValue(const QVariant& value) const
{
    if (value.isNull())
        return {};
    switch (m_def.kind) {
    case FieldKind::WideString: {
        const QString text = value.toString();
        // QString counts UTF-16 units, so a character outside the basic plane uses two of the
        // allowed size.
        if (text.size() > m_def.size)
            throw Error(QStringLiteral("The value for %1 is %2 characters long; the column holds at most %3: \"%4\"")
                            .arg(m_def.name)
                            .arg(text.size())
                            .arg(m_def.size)
                            .arg(text.left(60)));
        return text;
    }
    case FieldKind::Memo:
        return value.toString();
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        const QString text = value.toString().trimmed();
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!parsed.isValid())
            throw Error(QStringLiteral("\"%1\" is not a valid date and time for %2").arg(text.left(40), m_def.name));
        // Text is parsed and written again in one layout, which drops milliseconds:
        // 2024-05-01T10:20:30.250 becomes 2024-05-01T10:20:30.
        return parsed.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    }
    case FieldKind::Blob:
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
    // Checked before reading, so a refused load leaves the stream unconsumed.
    if (!m_dataset->isEditing())
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    const QByteArray bytes = stream.readAll();
    if (m_def.kind == FieldKind::Memo)
        setValue(QString::fromUtf8(bytes));
    else
        setValue(bytes);
}

} // namespace korvane::catalogue
