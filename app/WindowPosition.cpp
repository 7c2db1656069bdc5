#include "app/WindowPosition.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace korvane::app {

namespace {

QString settingsKey(const QWidget& window)
{
    return window.objectName() + QStringLiteral("/frameGeometry");
}

// A screen taken away or made smaller since, or a panel moved over the place, would leave the
// window where it cannot be seen or its title bar cannot be reached.
bool liesOnTheScreens(const QRect& frame)
{
    QRegion screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens += screen->availableGeometry();
    return frame.isValid() && (QRegion(frame) - screens).isEmpty();
}

} // namespace

void restorePosition(QWidget& window)
{
    const QVariant saved = QSettings().value(settingsKey(window));
    const QRect frame = saved.typeId() == QMetaType::QRect ? saved.toRect() : QRect();
    if (frame.isValid() && liesOnTheScreens(QRect(frame.topLeft(), frame.size().expandedTo(window.size())))) {
        window.move(frame.topLeft());
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

void savePosition(const QWidget& window)
{
    QSettings().setValue(settingsKey(window), window.frameGeometry());
}

} // namespace korvane::app
