#include "catalogue/db/postgres/PostgresChangeWatch.h"

#include "catalogue/db/postgres/Postgres.h"
#include "catalogue/db/postgres/PostgresLibrary.h"

#include <QSocketNotifier>
#include <QTimer>

namespace korvane::postgres {

namespace {

// How often a catalogue whose triggers do not notify has its counter asked.
constexpr int askEveryMs = 500;

} // namespace

NotificationWatch::NotificationWatch(Connection& connection, bool notifying, std::function<void()> changed)
    : m_connection(connection)
    , m_ownProcess(pq().PQbackendPID(connection.handle()))
    , m_tell(new QTimer(this))
    , m_changed(std::move(changed))
{
    m_tell->setSingleShot(true);
    m_tell->setInterval(0);
    connect(m_tell, &QTimer::timeout, this, [this] { m_changed(); });
    if (!notifying) {
        // Each tick is a change that may have been: the counter, asked by dataVersion(), says.
        m_tell->setSingleShot(false);
        m_tell->setInterval(askEveryMs);
        m_tell->start();
        return;
    }
    m_connection.execute(QStringLiteral("LISTEN %1").arg(QLatin1String(changesChannel)));
    m_connection.setNotificationWatch(this);
    m_socket = new QSocketNotifier(pq().PQsocket(connection.handle()), QSocketNotifier::Read, this);
    connect(m_socket, &QSocketNotifier::activated, this, &NotificationWatch::readSocket);
}

NotificationWatch::~NotificationWatch()
{
    if (!m_socket)
        return;
    m_connection.setNotificationWatch(nullptr);
    // Else the notifications would pile up in libpq for as long as the connection lives.
    m_connection.executeQuietly(("UNLISTEN " + QByteArray(changesChannel)).constData());
}

void NotificationWatch::readSocket()
{
    // Safe between a statement's results too: libpq keeps what it reads for the statement.
    if (pq().PQconsumeInput(m_connection.handle()) == 0) {
        // A connection that broke says so at its next statement; its socket is heard no more.
        m_socket->setEnabled(false);
        return;
    }
    takeNotifications();
}

void NotificationWatch::takeNotifications()
{
    bool others = false;
    while (PGnotify* notification = pq().PQnotifies(m_connection.handle())) {
        others = others || notification->be_pid != m_ownProcess;
        pq().PQfreemem(notification);
    }
    if (others && !m_tell->isActive())
        m_tell->start();
}

} // namespace korvane::postgres
