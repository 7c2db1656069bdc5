#pragma once

#include <QString>
#include <stdexcept>

namespace korvane {

// Every failure of the program is one of these: its message is meant for the user.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace korvane
