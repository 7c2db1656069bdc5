#pragma once

#include "catalogue/db/Schema.h"
#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

class QIODevice;

namespace korvane::dataset {

// The length of a text as the tables count it (SQLite's length(), the server's varchar): code
// points, a surrogate pair being one character.
qsizetype characterCount(QStringView text);
// The text's first characters in that count, without splitting a surrogate pair.
QString firstCharacters(const QString& text, qsizetype count);

// The stored form of a date and time, "yyyy-mm-ddThh:mm:ss"; a null QString when the text is not one.
QString normalDateTime(const QString& text);
// A date and time without a fraction of a second, or with one of zeros only ("….000"): its stored
// form stands for it exactly.
bool inWholeSeconds(QStringView dateTime);

// The refusals of Field::checkedValue: a text of characters characters, which begins with start,
// for a column that holds fewer; and a text beginning with start that is no date and time.
Error textTooLong(const db::FieldDef& field, qsizetype characters, const QString& start);
Error notADateTime(const db::FieldDef& field, const QString& start);
// What an import refuses where a post cuts to the second: a date and time with a fraction of one.
Error fractionOfASecond(const db::FieldDef& field, const QString& dateTime);

// A value as the engine gave it, in the form the program holds it: a QByteArray for a blob
// column, a QString for the others; null stays null.
QVariant heldValue(const db::FieldDef& field, const QVariant& stored);

// A column of a dataset; its value is the current row's (or the row being edited).
class Field
{
public:
    // The dataset that holds the fields, as they and Locate ask for it: its columns by name,
    // whether a row is being edited, and the values of the row, which only a field reads and
    // writes.
    class Owner
    {
    public:
        virtual Field& fieldByName(const QString& name) = 0;
        virtual bool isEditing() const = 0;

    protected:
        ~Owner() = default;

    private:
        friend class Field;
        // Blob content is read from the table when it is asked for.
        virtual QVariant currentValue(int field) = 0;
        virtual qint64 currentContentSize(int field) = 0;
        virtual void setCurrentValue(int field, const QVariant& value) = 0;
    };

    Field(Owner& dataset, int index, db::FieldDef def);

    const QString& fieldName() const { return m_def.name; }
    const db::FieldDef& def() const { return m_def; }
    db::FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    int displayWidth() const { return m_def.displayWidth; }
    int index() const { return m_index; }
    bool isBlob() const { return m_def.kind == db::FieldKind::Memo || m_def.kind == db::FieldKind::Blob; }

    // A null QVariant for null; QString for text and dates, QByteArray for blobs.
    QVariant value() const;
    bool isNull() const;
    QString asString() const; // null gives the empty text
    QByteArray asBytes() const;
    // The content's length without reading it: bytes for a blob, 0 for null.
    qint64 contentSize() const;

    // These need the dataset in edit or insert mode; a text too long for the column is refused.
    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text); }
    void clear() { setValue(QVariant()); }
    void assign(const Field& source);
    // Replaces the content with the stream's bytes from its position to its end.
    void loadFromStream(QIODevice& stream);

    // The checked, normalised form of a value for this column; throws on a bad value.
    QVariant checkedValue(const QVariant& value) const;

private:
    Owner* m_dataset;
    int m_index;
    db::FieldDef m_def;
};

} // namespace korvane::dataset
