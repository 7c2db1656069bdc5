#include "catalogue/db/postgres/ServerAddress.h"

#include "catalogue/db/postgres/PostgresLibrary.h"
#include "core/Error.h"
#include "core/FileName.h"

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
    // What in a URI's user information (a / or an @) makes libpq end it early and read a piece
    // of it as the host, the port or the database; empty when libpq reads it as written.
    QString misreadAt;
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
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    const QString beforeQuery = query >= 0 ? rest.left(query) : rest;
    // libpq ends the user information at the first @ unless a / comes before it.
    const qsizetype firstAt = rest.indexOf(QLatin1Char('@'));
    const qsizetype firstSlash = rest.indexOf(QLatin1Char('/'));
    qsizetype userEnd = firstAt >= 0 && (firstSlash < 0 || firstAt < firstSlash) ? firstAt : -1;
    // The user meant it to end at the last @: a password holding a / or an @ is cut short by
    // libpq, and the rest of it read as host, port or path.
    const qsizetype lastAt = beforeQuery.lastIndexOf(QLatin1Char('@'));
    if (lastAt >= 0 && lastAt != userEnd) {
        const bool meant = userEnd < 0 ? rest.left(lastAt).contains(QLatin1Char(':'))
                                       // An @ in what libpq takes for the host; or, past a / of the
                                       // password, one that a path still follows (an @ in the
                                       // database's name has none after it).
                                       : !rest.mid(userEnd, lastAt - userEnd).contains(QLatin1Char('/'))
                                             || beforeQuery.mid(lastAt).contains(QLatin1Char('/'));
        if (meant) {
            userEnd = lastAt;
            for (const QChar c : {QLatin1Char('/'), QLatin1Char('@')})
                if (rest.left(userEnd).contains(c))
                    reading.misreadAt += c;
        }
    }
    if (userEnd >= 0) {
        const QString user = rest.left(userEnd);
        if (const qsizetype colon = user.indexOf(QLatin1Char(':')); colon >= 0)
            addSecret(reading, user.mid(colon + 1));
        rest = rest.mid(userEnd + 1);
    }
    QString parameters;
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        parameters = rest.mid(mark + 1);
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
    for (const QString& pair : parameters.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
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

// A string libpq cannot read may hold the password anywhere after its keyword (an unterminated
// quote before it takes it into the value): what follows password= is all secret, and only what
// comes before it is read for the parts a message shows.
void readMalformedKeywords(const QString& name, Reading& reading)
{
    static const QRegularExpression password(
        QStringLiteral("password\\s*="), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = password.match(name);
    if (!found.hasMatch()) {
        readKeywords(name, reading);
        return;
    }
    readKeywords(name.left(found.capturedStart()), reading);
    for (QString* shown : {&reading.host, &reading.database, &reading.service})
        *shown = shown->trimmed();
    QString rest = name.mid(found.capturedEnd()).trimmed();
    if (rest.startsWith(QLatin1Char('\'')))
        rest.remove(0, 1);
    addSecret(reading, rest);
}

// malformed: libpq refuses the name.
Reading readLeniently(const QString& name, bool malformed)
{
    Reading reading;
    const qsizetype scheme = name.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        readUri(name, scheme, reading);
    else if (malformed)
        readMalformedKeywords(name, reading);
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

// The parts a message shows, with what may be the password masked and control characters escaped.
void mask(Reading& reading)
{
    for (QString* shown : {&reading.host, &reading.database, &reading.service})
        *shown = touches(*shown, reading.secrets) ? QStringLiteral("***") : controlsEscaped(*shown);
}

} // namespace

QString describe(const QString& name)
{
    Reading parsed;
    QString reason;
    const bool readable = parse(name, parsed, &reason);
    if (!readable || !readLeniently(name, false).misreadAt.isEmpty()) {
        parsed = readLeniently(name, !readable);
        mask(parsed);
    } else {
        for (QString* shown : {&parsed.host, &parsed.database, &parsed.service})
            *shown = controlsEscaped(*shown);
    }
    if (parsed.host.isEmpty() && parsed.database.isEmpty() && !parsed.service.isEmpty())
        return QCoreApplication::translate("korvane::postgres", "服务 %1 所指的目录数据库").arg(parsed.service);
    return QCoreApplication::translate("korvane::postgres", "服务器 %1 上的目录数据库 %2")
        .arg(parsed.host.isEmpty() ? QStringLiteral("localhost") : parsed.host,
            parsed.database.isEmpty() ? QCoreApplication::translate("korvane::postgres", "（默认）") : parsed.database);
}

QString malformedAddress(const QString& name)
{
    Reading parsed;
    QString reason;
    const bool readable = parse(name, parsed, &reason);
    Reading reading = readLeniently(name, !readable);
    if (readable) {
        if (reading.misreadAt.isEmpty())
            return {};
        if (reading.misreadAt.size() > 1)
            reason = QCoreApplication::translate("korvane::postgres", "用户名或密码中的 / 和 @ 要写成 %2F 和 %40");
        else if (reading.misreadAt == QLatin1String("@"))
            reason = QCoreApplication::translate("korvane::postgres", "用户名或密码中的 @ 要写成 %40");
        else
            reason = QCoreApplication::translate("korvane::postgres", "密码中的 / 要写成 %2F");
    } else {
        reason = controlsEscaped(masked(reason, reading.secrets, true));
    }
    mask(reading);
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
    return controlsEscaped(masked(text, readLeniently(name, false).secrets, false));
}

} // namespace korvane::postgres
