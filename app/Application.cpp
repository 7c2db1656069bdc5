#include "app/Application.h"

#include "ui/ErrorReport.h"
#include "ui/TabBarAccessible.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QWidget>
#include <csignal>

namespace korvane::app {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The settings live in $XDG_CONFIG_HOME/korvane/Korvane.conf. The application name is also
    // the class of the windows' WM_CLASS, which the desktop entry names as its StartupWMClass, and
    // the desktop file name ties the windows to the entry: a dock shows them under its icon.
    setOrganizationName(QStringLiteral("korvane"));
    setApplicationName(QStringLiteral("Korvane"));
    setDesktopFileName(QStringLiteral(KORVANE_APP_ID));
    setWindowIcon(programIcon());
    installFontSubstitutes();
    // A write past the file-size limit (ulimit -f) then fails with EFBIG and its command shows
    // the reason, instead of the signal ending the program with the user's work.
    std::signal(SIGXFSZ, SIG_IGN);
    ui::TabBarAccessible::install();
}

QIcon Application::programIcon()
{
    // The renderings the build made of the installed icon stand in where no icon theme holds it,
    // as when the program runs from its build folder.
    QIcon rendered;
    const QString file = desktopFileName() + QStringLiteral(".png");
    QDirIterator renderings(QStringLiteral(":/icons"), {file}, QDir::Files, QDirIterator::Subdirectories);
    while (renderings.hasNext())
        rendered.addFile(renderings.next());
    return QIcon::fromTheme(desktopFileName(), rendered);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QWidget* parent
            = receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : activeWindow();
        ui::reportError(parent, error);
        return true;
    }
}

void Application::installFontSubstitutes()
{
    const QStringList installed = QFontDatabase::families();
    auto present = [&](const QStringList& wanted) {
        QStringList found;
        for (const QString& family : wanted)
            if (installed.contains(family, Qt::CaseInsensitive))
                found << family;
        return found;
    };
    const QStringList cjkSerif = present({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL SungtiL GB"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    const QStringList sans = present({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjkSerif);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans + cjkSerif);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans + cjkSerif);
}

} // namespace korvane::app
