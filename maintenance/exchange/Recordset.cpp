#include "maintenance/exchange/Recordset.h"

namespace korvane::exchange {

std::vector<Column> componentColumns()
{
    auto text = [](const char* name, int number, qint64 maxLength) {
        Column column;
        column.name = QString::fromLatin1(name);
        column.attribute = column.name;
        column.number = number;
        column.type = QStringLiteral("string");
        column.maxLength = maxLength;
        column.baseTable = QStringLiteral("Component");
        column.baseColumn = column.name;
        return column;
    };
    std::vector<Column> columns {
        text("E_TYPE", 1, 20),
        text("E_MARKING", 2, 10),
        text("E_PACKAGE", 3, 10),
        text("E_FUNCTION", 4, 50),
        text("E_DESCRIPTION", 5, 536870910),
        text("E_UPDATE", 6, 16),
    };
    columns[4].isLong = true;
    columns[5].type = QStringLiteral("dateTime");
    columns[5].dbType = QStringLiteral("variantdate");
    columns[5].fixedLength = true;
    return columns;
}

QString showText(const Value& value)
{
    if (!value)
        return QStringLiteral("\\N");
    QString shown;
    shown.reserve(value->size());
    for (QChar c : *value) {
        switch (c.unicode()) {
        case u'\t':
            shown += QLatin1String("\\t");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\\':
            shown += QLatin1String("\\\\");
            break;
        default:
            shown += c;
        }
    }
    return shown;
}

} // namespace korvane::exchange
