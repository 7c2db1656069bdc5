#include "catalogue/ServerAddress.h"

#include "catalogue/Error.h"
#include "catalogue/PostgresLibrary.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace korvane::postgres {

namespace {

// What a name says, read leniently (it may be one libpq refuses): the parts a message may show,
// and whatever in it may be the password.
struct Reading
{
    QString host;
    QString database;
    QString service;
    QStringList secrets;
    // libpq would read a piece of the password as the host, the port or the database.
    bool passwordMisread = false;
};

QString percentDecoded(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

void addSecret(Reading& reading, const QString& secret)
{
    if (!secret.isEmpty())
        reading.secrets << secret << percentDecoded(secret);
}

void take(Reading& reading, const QString& key, const QString& value)
{
    const QString keyword = key.trimmed().toLower();
    if (keyword == QLatin1String("password"))
        addSecret(reading, value);
    else if (keyword == QLatin1String("host") || (keyword == QLatin1String("hostaddr") && reading.host.isEmpty()))
        reading.host = value;
    else if (keyword == QLatin1String("dbname"))
        reading.database = value;
    else if (keyword == QLatin1String("service"))
        reading.service = value;
}

void readUri(const QString& name, qsizetype scheme, Reading& reading)
{
    QString rest = name.mid(scheme + 3);
    // libpq ends the user information at the first @ unless a / comes before it.
    qsizetype userEnd = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('/'))
            break;
        if (rest[i] == QLatin1Char('@')) {
            userEnd = i;
            break;
        }
    }
    if (userEnd < 0) {
        // A password holding a /: libpq finds no user information, and reads the password's
        // pieces as host, port and path.
        const qsizetype query = rest.indexOf(QLatin1Char('?'));
        const qsizetype at
            = query >= 0 ? rest.left(query).lastIndexOf(QLatin1Char('@')) : rest.lastIndexOf(QLatin1Char('@'));
        if (at >= 0 && rest.left(at).contains(QLatin1Char(':'))) {
            userEnd = at;
            reading.passwordMisread = true;
        }
    }
    if (userEnd >= 0) {
        const QString user = rest.left(userEnd);
        if (const qsizetype colon = user.indexOf(QLatin1Char(':')); colon >= 0)
            addSecret(reading, user.mid(colon + 1));
        rest = rest.mid(userEnd + 1);
    }
    QString query;
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString host = slash >= 0 ? rest.left(slash) : rest;
    // A port after the host, but not the colons of an IPv6 address in brackets.
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        colon >= 0 && (!host.startsWith(QLatin1Char('[')) || host.lastIndexOf(QLatin1Char(']')) < colon))
        host = host.left(colon);
    reading.host = percentDecoded(host);
    if (slash >= 0)
        reading.database = percentDecoded(rest.mid(slash + 1));
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0)
            take(reading, pair.left(equals), percentDecoded(pair.mid(equals + 1)));
    }
}

void readKeywords(const QString& name, Reading& reading)
{
    // keyword = value, the value in single quotes (backslash escapes) or up to the next space.
    static const QRegularExpression pair(
        QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(?:'((?:[^'\\\\]|\\\\.)*)'?|(\\S*))"));
    for (auto match = pair.globalMatch(name); match.hasNext();) {
        const auto found = match.next();
        take(reading, found.captured(1), found.captured(2).isNull() ? found.captured(3) : found.captured(2));
    }
}

Reading readLeniently(const QString& name)
{
    Reading reading;
    const qsizetype scheme = name.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        readUri(name, scheme, reading);
    else
        readKeywords(name, reading);
    reading.secrets.removeDuplicates();
    // The longest first, so that a secret inside another is not left half shown.
    std::sort(reading.secrets.begin(), reading.secrets.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return reading;
}

bool touches(const QString& piece, const QStringList& secrets)
{
    return !piece.isEmpty() && std::any_of(secrets.begin(), secrets.end(), [&piece](const QString& secret) {
        return secret.contains(piece) || piece.contains(secret);
    });
}

// libpq quotes the pieces it speaks of. everyPiece: each quoted piece with a letter or digit in it
// goes, as a name libpq could not read may be cut anywhere; else the pieces that are or hold
// (a part of) a secret. Between the quotes, secrets of some length go too.
QString masked(const QString& text, const QStringList& secrets, bool everyPiece)
{
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const auto unquoted = [&secrets](QString part) {
        for (const QString& secret : secrets)
            if (secret.size() >= 4)
                part.replace(secret, QStringLiteral("***"));
        return part;
    };
    QString out;
    qsizetype from = 0;
    for (auto match = quoted.globalMatch(text); match.hasNext();) {
        const auto piece = match.next();
        out += unquoted(text.mid(from, piece.capturedStart() - from));
        const QString inside = piece.captured(1);
        const bool telling = std::any_of(inside.begin(), inside.end(), [](QChar c) { return c.isLetterOrNumber(); });
        out += (everyPiece ? telling : touches(inside, secrets)) ? QStringLiteral("\"***\"") : piece.captured(0);
        from = piece.capturedEnd();
    }
    return out + unquoted(text.mid(from));
}

QString firstLine(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed().section(QLatin1Char('\n'), 0, 0);
}

struct OptionsFree
{
    void operator()(PQconninfoOption* options) const noexcept { pq().PQconninfoFree(options); }
};

struct MemoryFree
{
    void operator()(char* memory) const noexcept { pq().PQfreemem(memory); }
};

// What libpq reads from a name it takes; false for one it refuses, with its reason. Without libpq
// too, so that a name is still shown, read leniently; a connection says first that libpq is missing.
bool parse(const QString& name, Reading& parsed, QString* reason)
{
    const Functions* libpq = nullptr;
    try {
        libpq = &pq();
    } catch (const Error& missing) {
        *reason = missing.message();
        return false;
    }
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(
        libpq->PQconninfoParse(name.toUtf8().constData(), &error));
    const std::unique_ptr<char, MemoryFree> message(error);
    if (!options) {
        *reason = message ? firstLine(message.get()) : QStringLiteral("out of memory");
        return false;
    }
    for (PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val)
            take(parsed, QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    return true;
}

} // namespace

QString describe(const QString& name)
{
    Reading parsed;
    QString reason;
    if (!parse(name, parsed, &reason) || readLeniently(name).passwordMisread) {
        parsed = readLeniently(name);
        for (QString* shown : {&parsed.host, &parsed.database, &parsed.service})
            if (touches(*shown, parsed.secrets))
                *shown = QStringLiteral("***");
    }
    if (parsed.host.isEmpty() && parsed.database.isEmpty() && !parsed.service.isEmpty())
        return QCoreApplication::translate("korvane::postgres", "服务 %1 所指的目录数据库").arg(parsed.service);
    return QCoreApplication::translate("korvane::postgres", "服务器 %1 上的目录数据库 %2")
        .arg(parsed.host.isEmpty() ? QStringLiteral("localhost") : parsed.host,
            parsed.database.isEmpty() ? QCoreApplication::translate("korvane::postgres", "（默认）") : parsed.database);
}

QString malformedAddress(const QString& name)
{
    Reading reading = readLeniently(name);
    Reading parsed;
    QString reason;
    if (parse(name, parsed, &reason)) {
        if (!reading.passwordMisread)
            return {};
        reason = QCoreApplication::translate("korvane::postgres", "密码中的 / 要写成 %2F");
    } else {
        reason = masked(reason, reading.secrets, true);
    }
    for (QString* shown : {&reading.host, &reading.database, &reading.service})
        if (touches(*shown, reading.secrets))
            *shown = QStringLiteral("***");
    // Only what could be told of the name: a malformed one has no default database to speak of.
    QString where;
    if (!reading.host.isEmpty())
        where = QCoreApplication::translate("korvane::postgres", "服务器 %1 上的目录数据库").arg(reading.host);
    else if (!reading.service.isEmpty())
        where = QCoreApplication::translate("korvane::postgres", "服务 %1 所指的目录数据库").arg(reading.service);
    else
        where = QCoreApplication::translate("korvane::postgres", "目录数据库");
    if (!reading.database.isEmpty())
        where += QLatin1Char(' ') + reading.database + QLatin1Char(' ');
    return QCoreApplication::translate("korvane::postgres", "%1的连接地址格式不正确（%2），没有连接。")
        .arg(where, reason);
}

QString withoutPassword(const QString& text, const QString& name)
{
    return masked(text, readLeniently(name).secrets, false);
}

} // namespace korvane::postgres
