#include "app/LaunchFile.h"

#include "app/MainForm.h"

#include <QTimer>

namespace korvane::app {

QString fileOfArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--db") || argument == QLatin1String("--language")) {
            ++i; // its value names the catalogue or the language
            continue;
        }
        if (argument == QLatin1String("--")) // what follows is a file, whatever its name
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    }
    return {};
}

void offerFileOfArguments(TMainForm& window, const QStringList& arguments)
{
    const QString file = fileOfArguments(arguments);
    if (file.isEmpty())
        return;
    // After what the window says at start-up (a read-only catalogue), from the event loop.
    QTimer::singleShot(0, &window, [&window, file] { window.offerImport(file); });
}

} // namespace korvane::app
