#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/PostgresFailure.h"
#include "catalogue/db/postgres/PostgresLibrary.h"

#include <QElapsedTimer>
#include <array>
#include <cerrno>
#include <poll.h>
#include <utility>

// Sending a statement to the server and waiting for its results: the savepoint around a write,
// and the wait for another program's lock, told to the observer and ended at the limit.
namespace korvane::postgres {

namespace {

struct CancelFree
{
    void operator()(PGcancel* cancel) const noexcept { pq().PQfreeCancel(cancel); }
};

} // namespace

Result Connection::run(const char* name, const char* sql, int count, const char* const* values, const int* lengths,
    const int* formats, bool changesRows)
{
    // The statement between a savepoint and its release, in one round trip; a connection that
    // cannot take a pipeline (a broken one) runs it alone and gives its failure.
    if (!m_writing || !changesRows || pq().PQenterPipelineMode(m_conn.get()) != 1) {
        if (name)
            return results(pq().PQsendQueryPrepared(m_conn.get(), name, count, values, lengths, formats, 0));
        return results(pq().PQsendQuery(m_conn.get(), sql));
    }
    m_gaveUpWaiting = false;
    pq().PQsendQueryParams(m_conn.get(), "SAVEPOINT korvane_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (name)
        pq().PQsendQueryPrepared(m_conn.get(), name, count, values, lengths, formats, 0);
    else
        pq().PQsendQueryParams(m_conn.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    pq().PQsendQueryParams(
        m_conn.get(), "RELEASE SAVEPOINT korvane_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    pq().PQpipelineSync(m_conn.get());
    // One result and then none for each of the three, then the sync; a connection that broke
    // gives no more.
    std::array<Result, 3> answers;
    std::size_t command = 0;
    for (;;) {
        awaitResult();
        Result result(pq().PQgetResult(m_conn.get()));
        if (!result) {
            if (pq().PQstatus(m_conn.get()) == CONNECTION_BAD || ++command > answers.size())
                break;
            continue;
        }
        if (pq().PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC)
            break;
        if (command < answers.size() && !answers[command])
            answers[command] = std::move(result);
    }
    pq().PQexitPipelineMode(m_conn.get());
    for (Result& answer : answers) {
        if (failed(answer.get())) {
            if (pq().PQstatus(m_conn.get()) != CONNECTION_BAD)
                executeQuietly("ROLLBACK TO SAVEPOINT korvane_statement; RELEASE SAVEPOINT korvane_statement");
            return std::move(answer);
        }
    }
    return std::move(answers[1]);
}

Result Connection::results(int sent)
{
    m_gaveUpWaiting = false;
    if (sent != 1)
        return nullptr;
    // As PQexec gives them: the last result, or the first that failed.
    Result kept;
    for (;;) {
        awaitResult();
        Result result(pq().PQgetResult(m_conn.get()));
        if (!result)
            break;
        if (!kept || !failed(kept.get()))
            kept = std::move(result);
    }
    return kept;
}

void Connection::awaitResult()
{
    if (pq().PQisBusy(m_conn.get()) == 0)
        return;
    QElapsedTimer running;
    running.start();
    std::unique_ptr<db::Wait> wait;
    qint64 looked = 0;
    pollfd socket {pq().PQsocket(m_conn.get()), POLLIN, 0};
    while (pq().PQisBusy(m_conn.get()) == 1) {
        socket.revents = 0;
        const int ready = ::poll(&socket, 1, wait ? 20 : 50);
        if (ready < 0 && errno != EINTR)
            return;
        // A connection that broke has its say in PQgetResult.
        if (ready > 0 && pq().PQconsumeInput(m_conn.get()) == 0)
            return;
        if (pq().PQisBusy(m_conn.get()) == 0)
            return;
        // A statement that takes a moment may be held back by another program's lock: the
        // server says whose, and the observer hears of it as of any wait.
        if (running.elapsed() - looked >= (wait ? 500 : 200)) {
            looked = running.elapsed();
            if (!heldBackByAnother())
                wait.reset();
            else if (!wait)
                wait = std::make_unique<db::Wait>(m_busyTimeout, [this] { return m_where; });
        }
        if (wait && !m_gaveUpWaiting && !wait->stillHeld()) {
            // The server's lock_timeout ends each lock's wait; this ends the statement's.
            m_gaveUpWaiting = true;
            if (const std::unique_ptr<PGcancel, CancelFree> cancel(pq().PQgetCancel(m_conn.get())); cancel) {
                char error[256];
                pq().PQcancel(cancel.get(), error, int(sizeof error));
            }
        }
    }
}

bool Connection::heldBackByAnother()
{
    if (!m_watcher && !m_noWatcher) {
        m_watcher = connectTo(m_uri.toUtf8(), "korvane (waits)");
        if (pq().PQstatus(m_watcher.get()) != CONNECTION_OK) {
            m_watcher.reset();
            m_noWatcher = true;
        } else {
            const Result timeout(pq().PQexec(m_watcher.get(), "SET statement_timeout = 5000"));
        }
    }
    // Without a second connection to ask, a statement that takes this long is taken for held back.
    if (!m_watcher)
        return true;
    const QByteArray backend = QByteArray::number(pq().PQbackendPID(m_conn.get()));
    const char* values[] = {backend.constData()};
    const Result answer(pq().PQexecParams(
        m_watcher.get(), "SELECT cardinality(pg_blocking_pids($1::int)) > 0", 1, nullptr, values, nullptr, nullptr, 0));
    return pq().PQresultStatus(answer.get()) == PGRES_TUPLES_OK && pq().PQntuples(answer.get()) == 1
           && qstrcmp(pq().PQgetvalue(answer.get(), 0, 0), "t") == 0;
}

} // namespace korvane::postgres
