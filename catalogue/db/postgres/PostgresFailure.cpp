#include "catalogue/db/postgres/PostgresFailure.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/postgres/PostgresLibrary.h"

#include <QByteArray>
#include <QCoreApplication>

namespace korvane::postgres {

namespace {

using db::Failure;
using db::FailureKind;

FailureKind kindOf(const char* sqlState)
{
    const QByteArray state(sqlState ? sqlState : "");
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014")
        return FailureKind::Busy;
    if (state.startsWith("23") || state == "22001" || state.startsWith("22"))
        return FailureKind::Rule;
    if (state == "53100")
        return FailureKind::Full;
    if (state == "XX001" || state == "XX002")
        return FailureKind::Corrupt;
    if (state == "25006" || state == "42501")
        return FailureKind::ReadOnly;
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return FailureKind::Lost;
    return FailureKind::Other;
}

} // namespace

bool failed(const pg_result* result)
{
    // PQresultStatus gives PGRES_FATAL_ERROR for no result.
    const ExecStatusType status = pq().PQresultStatus(result);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
}

QString engineText(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "").trimmed();
    for (const char* prefix : {"ERROR:", "FATAL:"})
        if (text.startsWith(QLatin1String(prefix)))
            text = text.mid(int(qstrlen(prefix))).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0);
}

void throwFailure(pg_conn* connection, const QString& where, bool gaveUpWaiting, const pg_result* result)
{
    const char* state = result ? pq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    FailureKind kind = result ? kindOf(state) : FailureKind::Lost;
    QString text = engineText(result ? pq().PQresultErrorMessage(result) : pq().PQerrorMessage(connection));
    if (pq().PQstatus(connection) == CONNECTION_BAD)
        kind = FailureKind::Lost;
    else if (gaveUpWaiting)
        // Cancelled here, once the wait for another program's lock had lasted its limit.
        text = QStringLiteral("canceling statement due to lock timeout");
    // Bytes that are not UTF-8, which a database of no encoding (SQL_ASCII) takes as they come:
    // the program sends only UTF-8, so it is the server's answer that cannot be given as text.
    if (kind == FailureKind::Rule && qstrcmp(state, "22021") == 0) {
        const char* encoding = pq().PQparameterStatus(connection, "server_encoding");
        throw Failure(FailureKind::Other,
            QCoreApplication::translate(
                "korvane::postgres", "%1 中存有不是 UTF-8 的文字（数据库的编码是 %2），本程序无法读取（%3）。")
                .arg(where, QString::fromUtf8(encoding ? encoding : "?"), text),
            text);
    }
    // The server's own words alone would not say which catalogue refused, nor in the user's language.
    if (kind == FailureKind::Rule)
        throw Failure(
            kind, QCoreApplication::translate("korvane::postgres", "%1 不接受这项修改（%2）。").arg(where, text), text);
    throw Failure(kind, db::failureMessage(kind, where, text), text);
}

} // namespace korvane::postgres
