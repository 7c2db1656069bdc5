#pragma once

#include "catalogue/db/Database.h"

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace korvane::postgres {

class Connection;

// The channel the catalogue's triggers notify of each change, told at its commit.
inline constexpr const char* changesChannel = "korvane_changes";

// Others' commits to a catalogue on a server, told by the server: the connection listens to the
// channel the catalogue's triggers notify, and the event loop watches its socket, so nothing
// runs while nobody writes. The connection's own commits are not told. A catalogue without those
// triggers yet (made by an earlier version and not opened for writing by its owner since) has its
// change counter asked twice a second instead.
class NotificationWatch final : public QObject, public db::ChangeWatch
{
public:
    // notifying: whether the catalogue's triggers notify the channel.
    NotificationWatch(Connection& connection, bool notifying, std::function<void()> changed);
    ~NotificationWatch() override;
    NotificationWatch(const NotificationWatch&) = delete;
    NotificationWatch& operator=(const NotificationWatch&) = delete;

    // Takes the notifications libpq holds for the connection, read with a statement's results
    // or from the socket.
    void takeNotifications();

private:
    void readSocket();

    Connection& m_connection;
    int m_ownProcess;
    QSocketNotifier* m_socket = nullptr;
    QTimer* m_tell;
    std::function<void()> m_changed;
};

} // namespace korvane::postgres
