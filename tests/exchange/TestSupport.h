#pragma once

#include "QtPrinters.h"
#include "catalogue/Error.h"
#include "maintenance/exchange/Recordset.h"
#include "maintenance/exchange/RecordsetReader.h"
#include "maintenance/exchange/RecordsetWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt's strings and the recordset's values.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace korvane::exchange::test {

// The bytes the writer gives for these rows.
inline QByteArray written(const std::vector<Column>& columns, const std::vector<std::vector<Value>>& rows)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RecordsetWriter writer(buffer, columns);
    for (const auto& row : rows)
        writer.writeRow(row);
    writer.finish();
    return bytes;
}


inline QString fixturePath(const char* file)
{
    return QStringLiteral(KORVANE_FIXTURES_DIR "/ado-xml/") + QLatin1String(file);
}

inline QByteArray fixtureBytes(const char* file)
{
    QFile in(fixturePath(file));
    if (!in.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open the fixture " << file;
    return in.readAll();
}

inline Value text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline const Value null = std::nullopt;

inline QByteArray utf16LeWithMark(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The message of the korvane::Error that reading gives; an empty text when reading succeeds.
inline QString readError(const QByteArray& bytes)
{
    try {
        readRecordset(bytes);
    } catch (const korvane::Error& error) {
        return error.message().isEmpty() ? QStringLiteral("(empty message)") : error.message();
    }
    return {};
}

// A document with ADO's root and namespaces around the given schema and data parts.
inline QByteArray document(const QByteArray& schemaAndData)
{
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
           "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
           "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
           "\txmlns:z='#RowsetSchema'>\r\n"
        + schemaAndData + "</xml>";
}

// A schema of text columns A and B and the given data part.
inline QByteArray twoColumnDocument(const QByteArray& data)
{
    return document("<s:Schema id='RowsetSchema'>\r\n"
                    "\t<s:ElementType name='row' content='eltOnly'>\r\n"
                    "\t\t<s:AttributeType name='A' rs:number='1'><s:datatype dt:type='string' "
                    "dt:maxLength='20'/></s:AttributeType>\r\n"
                    "\t\t<s:AttributeType name='B' rs:number='2'><s:datatype dt:type='string' "
                    "dt:maxLength='20'/></s:AttributeType>\r\n"
                    "\t</s:ElementType>\r\n"
                    "</s:Schema>\r\n"
        + data);
}

} // namespace korvane::exchange::test
