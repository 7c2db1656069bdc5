#include "maintenance/StoredValues.h"

#include "catalogue/dataset/Field.h"
#include "catalogue/dataset/RowStatements.h"
#include "catalogue/db/ConsistentRead.h"
#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "core/AsciiWords.h"
#include "maintenance/exchange/TagScanner.h"

#include <QCoreApplication>
#include <QDate>
#include <QVariant>
#include <cstring>
#include <optional>

namespace korvane::maintenance {

namespace {

constexpr qsizetype shownCharacters = 40;

// A value as a message shows it: control characters as \ooo (a NUL as \000), and cut short.
QString shownValue(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size() && i < shownCharacters; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c == 0x7F)
            shown += QStringLiteral("\\%1").arg(int(c), 3, 8, QLatin1Char('0'));
        else if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else
            shown += QChar(c);
    }
    if (text.size() > shownCharacters)
        shown += QStringLiteral("…");
    return shown;
}

// The stored bytes as text, whatever they are: for naming a row, not for writing it.
QString storedText(const db::Statement& row, int column)
{
    if (row.isNull(column))
        return {};
    int length = 0;
    const char* bytes = row.utf8(column, &length);
    return QString::fromUtf8(bytes, length);
}

// Characters (code points) of valid UTF-8, as the table's CHECK counts them.
int characters(const char* bytes, int length)
{
    int count = 0;
    for (int i = 0; i < length; ++i)
        count += (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// A date and time whose fraction of a second the server's timestamp holds as it is: digits after
// the sixth, which it would round away, are zeros.
bool inMicroseconds(const QString& dateTime)
{
    const qsizetype dot = dateTime.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    for (qsizetype i = dot + 7; i < dateTime.size(); ++i)
        if (dateTime[i] != QLatin1Char('0'))
            return false;
    return true;
}

// What keeps the value from going to the target; otherwise text, when asked for, is the value as
// the target takes it.
QString examine(const db::FieldDef& field, const db::Statement& row, int column, ValueTarget target, QString* text)
{
    // Whatever a picture column holds reads as its bytes, and every target holds bytes.
    if (row.isNull(column) || field.kind == db::FieldKind::Blob)
        return {};
    if (row.holdsBytes(column)) {
        if (target == ValueTarget::CatalogueFile)
            return {};
        return QCoreApplication::translate("korvane::maintenance", "存的是 %1 字节的二进制数据（BLOB），而不是文本")
            .arg(row.blob(column).size());
    }
    // Judged in its bytes: a long text is not copied whole into a QString unless asked for.
    int length = 0;
    const char* bytes = row.utf8(column, &length);
    if (const char* bad = exchange::detail::firstInvalidUtf8(bytes, bytes + length))
        return QCoreApplication::translate("korvane::maintenance", "存的不是有效的 UTF-8 文本（第 %1 个字节是 0x%2）")
            .arg(bad - bytes + 1)
            .arg(static_cast<unsigned char>(*bad), 2, 16, QLatin1Char('0'));
    if (target == ValueTarget::CatalogueFile) {
        if (text)
            *text = QString::fromUtf8(bytes, length);
        return {};
    }
    if (std::memchr(bytes, 0, std::size_t(length)))
        return QCoreApplication::translate("korvane::maintenance",
            "含有 NUL 字符（U+0000），交换文件（XML 1.0）和 PostgreSQL 的文本都不能含有这个字符");
    if (field.kind == db::FieldKind::WideString && field.size > 0) {
        const int count = characters(bytes, length);
        if (count > field.size)
            return QCoreApplication::translate("korvane::maintenance", "有 %1 个字符，而该列最多只能存 %2 个字符")
                .arg(count)
                .arg(field.size);
    }
    if (field.kind != db::FieldKind::DateTime) {
        if (text)
            *text = QString::fromUtf8(bytes, length);
        return {};
    }
    // A date and time in one of the forms the program reads; to the exchange file it goes in
    // ADO's, which has no fraction of a second to keep one in. None is so long that more than
    // its start needs reading.
    constexpr int longestDateTime = 200;
    QString value = QString::fromUtf8(bytes, std::min(length, longestDateTime));
    const QString normal = length > longestDateTime ? QString() : dataset::normalDateTime(value);
    if (normal.isNull())
        return QCoreApplication::translate("korvane::maintenance", "存的是“%1”，不是日期和时间").arg(shownValue(value));
    if (target == ValueTarget::Server && !inMicroseconds(value))
        return QCoreApplication::translate(
            "korvane::maintenance", "存的是“%1”，其不足一秒的部分比 PostgreSQL 能存的微秒更细，到了服务器上会被舍入")
            .arg(shownValue(value));
    if (target == ValueTarget::ExchangeFile) {
        if (!dataset::inWholeSeconds(value))
            return QCoreApplication::translate(
                "korvane::maintenance", "存的是“%1”，带有不足一秒的部分，而交换文件里的日期和时间只到整秒")
                .arg(shownValue(value));
        value = normal;
    }
    if (text)
        *text = value;
    return {};
}

QString valuePlace(const db::TableDef& table, const db::Statement& row, int first, int column)
{
    return QCoreApplication::translate("korvane::maintenance", "%1的 %2 列")
        .arg(rowName(table, row, first), table.fields[std::size_t(column)].name);
}

} // namespace

QString valueProblem(const db::FieldDef& field, const db::Statement& row, int column, ValueTarget target)
{
    return examine(field, row, column, target, nullptr);
}

QString rowName(const db::TableDef& table, const db::Statement& row, int first)
{
    if (table.name == db::componentTable().name)
        return QCoreApplication::translate("korvane::maintenance", "器件 “%1”（代码 “%2”）")
            .arg(shownValue(storedText(row, first + int(db::ComponentColumn::Type))),
                shownValue(storedText(row, first + int(db::ComponentColumn::Marking))));
    return QCoreApplication::translate("korvane::maintenance", "封装 “%1”").arg(shownValue(storedText(row, first)));
}

exchange::Value exchangeValue(const db::Statement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    const db::TableDef& table = db::componentTable();
    QString text;
    const QString problem = examine(table.fields[std::size_t(column)], row, column, ValueTarget::ExchangeFile, &text);
    if (!problem.isEmpty())
        throw UnwritableValue(valuePlace(table, row, 0, column) + problem);
    return text;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int number(const char* text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// A date and time in ADO's form already ("2007-10-17T12:34:56"), which the file takes as it
// stands; any other form goes the long way, by exchangeValue.
bool inAdoForm(const char* text, int length)
{
    constexpr char shape[] = "dddd-dd-ddTdd:dd:dd";
    if (length != int(sizeof shape) - 1)
        return false;
    for (int i = 0; i < length; ++i)
        if (shape[i] == 'd' ? !isDigit(text[i]) : text[i] != shape[i])
            return false;
    return QDate::isValid(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2)) && number(text, 11, 2) <= 23
           && number(text, 14, 2) <= 59 && number(text, 17, 2) <= 59;
}

} // namespace

std::optional<QByteArrayView> exchangeBytes(const db::Statement& row, int column, QByteArray& scratch)
{
    if (row.isNull(column))
        return std::nullopt;
    const db::FieldDef& field = db::componentTable().fields[std::size_t(column)];
    bool plain = field.kind != db::FieldKind::Blob && !row.holdsBytes(column);
    int length = 0;
    const char* bytes = plain ? row.utf8(column, &length) : nullptr;
    if (plain) {
        // Plain ASCII, as most values are, is valid UTF-8 of one character a byte: one pass.
        const bool ascii = field.kind != db::FieldKind::DateTime && words::asciiWithoutNul(bytes, std::size_t(length));
        switch (field.kind) {
        case db::FieldKind::DateTime:
            plain = inAdoForm(bytes, length);
            break;
        case db::FieldKind::WideString:
            plain = field.size <= 0 || (ascii ? length : characters(bytes, length)) <= field.size;
            [[fallthrough]];
        default:
            plain = plain
                    && (ascii
                        || (!std::memchr(bytes, 0, std::size_t(length))
                            && !exchange::detail::firstInvalidUtf8(bytes, bytes + length)));
        }
    }
    if (plain)
        return QByteArrayView(bytes, length);
    // What the file cannot hold is refused there, in its words; what it holds in another form is
    // changed there.
    const exchange::Value value = exchangeValue(row, column);
    if (!value)
        return std::nullopt;
    scratch = value->toUtf8();
    return QByteArrayView(scratch);
}

QStringList valueProblems(db::Connection& connection, int limit)
{
    QStringList lines;
    qint64 more = 0;
    db::ConsistentRead snapshot(connection);
    for (const db::TableDef* table : {&db::componentTable(), &db::packageTable()}) {
        db::Statement read = connection.prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(dataset::readableColumns(connection.sql(), *table), table->name, connection.sql().rowid()));
        while (read.step()) {
            for (int c = 0; c < int(table->fields.size()); ++c) {
                // Export checks more than a copy to a server does: its findings stand for both.
                const QString problem
                    = examine(table->fields[std::size_t(c)], read, c, ValueTarget::ExchangeFile, nullptr);
                if (problem.isEmpty())
                    continue;
                if (lines.size() < limit)
                    lines << valuePlace(*table, read, 0, c) + problem;
                else
                    ++more;
            }
        }
    }
    snapshot.commit();
    if (more > 0)
        lines << QCoreApplication::translate("korvane::maintenance", "另有 %1 个值同样无法导出或复制").arg(more);
    return lines;
}

} // namespace korvane::maintenance
