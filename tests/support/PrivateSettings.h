#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace korvane::testing {

// While this lives the program's settings go to a folder of its own, so that a test never reads
// or writes the user's. Make it before anything reads settings: Qt finds the folder once.
class PrivateSettingsFolder
{
public:
    PrivateSettingsFolder() { qputenv("XDG_CONFIG_HOME", m_folder.path().toLocal8Bit()); }
    PrivateSettingsFolder(const PrivateSettingsFolder&) = delete;
    PrivateSettingsFolder& operator=(const PrivateSettingsFolder&) = delete;

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

} // namespace korvane::testing
