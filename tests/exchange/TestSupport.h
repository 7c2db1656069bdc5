#pragma once

#include "Fixtures.h"
#include "QtPrinters.h"
#include "core/Error.h"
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
    return korvane::test::fixturePath("ado-xml", QLatin1String(file));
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

// The rows of component-table-as-ado-writes-it.xml.
inline std::vector<std::vector<Value>> componentRows()
{
    return {
        {text("BC847B"), text("1F"), text("SOT-23"),
            text("NPN\xE9\x80\x9A\xE7\x94\xA8\xE4\xB8\x89\xE6\x9E\x81\xE7\xAE\xA1 45V 100mA"),
            text("Marking \"1F\" & <1Fp>; hFE 200\xE2\x80\x93"
                 "450\r\nPin 1 = B, 2 = E, 3 = C; I(CBO) 15 nA \xC2\xB1 5%"),
            text("2007-10-17T12:34:56")},
        {text("BAV99"), text("A7"), text("SOT-23"),
            text("\xE5\x8F\x8C\xE4\xBA\x8C\xE6\x9E\x81\xE7\xAE\xA1 \xE4\xB8\xB2\xE8\x81\x94"), text(""),
            text("1899-12-30T11:25:04")},
        {text("BZX84C5V1"), text("Z2"), null, null, null, null},
        {text("O'NEIL1"), text("1A"), text("SC-70"), text("tab\there"), text("\xF0\x9D\x9B\xBC outside the BMP"),
            text("1898-01-01T00:00:00")},
    };
}

// The same rows as our own writer writes them: a file of the project's own making.
inline QByteArray ownComponentFile()
{
    return written(componentColumns(), componentRows());
}

inline QString samplePath()
{
    return QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");
}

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
