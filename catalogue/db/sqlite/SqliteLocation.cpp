/*
 * Splits a catalogue location, either a plain file name or a "file:" URI, into file, mode and
 * immutable flag, and gives a translated problem when it names no lasting local file. locationOf()
 * does the parsing; fileOf() and withModeAtMost() build on it, the latter to narrow the access a
 * URI asks for. Nothing here touches the disk or keeps state between calls.
 */
#include "catalogue/db/sqlite/SqliteLocation.h"

#include "core/Digits.h"
#include "core/FileName.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

namespace korvane::sqlite {

namespace {

// %HH as SQLite decodes it, byte by byte.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands; "%41" gives 4 * 16 + 1 =
        // 65, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && digitValue(text[i + 1], 16) >= 0
            && digitValue(text[i + 2], 16) >= 0) {
            bytes += char(digitValue(text[i + 1], 16) * 16 + digitValue(text[i + 2], 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

bool isUri(const QString& location)
{
    // SQLite takes only this spelling for a URI.
    return location.startsWith(QLatin1String("file:"));
}

Location locationOf(const QString& location)
{
    Location named;
    if (!isUri(location)) {
        named.file = location;
        if (location.isEmpty())
            named.problem = QCoreApplication::translate("korvane::sqlite", "没有给出文件名");
        else if (location == QLatin1String(":memory:"))
            named.problem = QCoreApplication::translate(
                "korvane::sqlite", "“:memory:”是 SQLite 的内存数据库，其中的一切都会在程序结束时丢失");
        return named;
    }
    named.uri = true;
    QByteArray rest = fileNameBytes(location).mid(5);
    // The fragment goes first, so that a '?' behind the '#' is not taken for the start of the
    // query.
    const qsizetype fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest.truncate(fragment);
    const qsizetype query = rest.indexOf('?');
    QByteArray path = query >= 0 ? rest.left(query) : rest;
    if (path.startsWith("//")) {
        const qsizetype slash = path.indexOf('/', 2);
        const QByteArray authority = path.mid(2, slash < 0 ? -1 : slash - 2);
        if (!authority.isEmpty() && authority != "localhost")
            named.problem
                = QCoreApplication::translate("korvane::sqlite", "地址指向另一台主机（%1），SQLite 只能打开本机的文件")
                      .arg(fileNameFromBytes(authority));
        path = slash < 0 ? QByteArray() : path.mid(slash);
    }
    // Decoded only after the splitting: an escaped "%3F" or "%23" stays part of the file name.
    named.file = fileNameFromBytes(percentDecoded(path));
    if (query >= 0) {
        // Each match overwrites the one before, so the last of several "mode" parameters counts.
        for (const QByteArray& parameter : rest.mid(query + 1).split('&')) {
            const qsizetype equals = parameter.indexOf('=');
            const QByteArray key = percentDecoded(parameter.left(equals));
            const QString value = equals < 0 ? QString() : QString::fromUtf8(percentDecoded(parameter.mid(equals + 1)));
            if (key == "mode")
                named.mode = value;
            else if (key == "immutable")
                named.immutable = value == QLatin1String("1")
                                  || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                  || value.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0
                                  || value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        }
    }
    // A foreign host is reported ahead of the problems below.
    if (!named.problem.isEmpty())
        return named;
    if (named.mode == QLatin1String("memory") || named.file == QLatin1String(":memory:"))
        named.problem = QCoreApplication::translate(
            "korvane::sqlite", "它是 SQLite 的内存数据库，其中的一切都会在程序结束时丢失");
    else if (named.file.isEmpty())
        named.problem = QCoreApplication::translate(
            "korvane::sqlite", "它没有给出文件名，SQLite 会为它建立一个用完即删的临时数据库");
    return named;
}

// widest must be one of the three modes, which stand from narrowest to widest. With "ro",
// "file:a.db?mode=rwc&x=1#f" becomes "file:a.db?mode=ro&x=1#f"; a location that names none of the
// three comes back unchanged.
QString withModeAtMost(const QString& location, const QString& widest)
{
    static const QStringList modes {QStringLiteral("ro"), QStringLiteral("rw"), QStringLiteral("rwc")};
    const QString asked = isUri(location) ? locationOf(location).mode : QString();
    if (!modes.contains(asked) || modes.indexOf(asked) <= modes.indexOf(widest))
        return location;
    QByteArray uri = fileNameBytes(location);
    const qsizetype fragment = uri.indexOf('#');
    const QByteArray end = fragment >= 0 ? uri.mid(fragment) : QByteArray();
    uri.truncate(fragment >= 0 ? fragment : uri.size());
    // Always found here: a mode was read above, and that takes a query.
    const qsizetype query = uri.indexOf('?');
    QList<QByteArray> parameters = uri.mid(query + 1).split('&');
    // Every "mode" is replaced, repeated or escaped ones too, so none is left to ask for more; the
    // other parameters keep their spelling.
    for (QByteArray& parameter : parameters) {
        if (percentDecoded(parameter.left(parameter.indexOf('='))) == "mode")
            parameter = "mode=" + widest.toLatin1();
    }
    return fileNameFromBytes(uri.left(query + 1) + parameters.join('&') + end);
}

// Drops any problem found, so the result may be empty or ":memory:".
QString fileOf(const QString& location)
{
    return isUri(location) ? locationOf(location).file : location;
}

} // namespace korvane::sqlite
