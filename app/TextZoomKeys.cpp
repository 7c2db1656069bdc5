/*
 * Restores a window's kept text size, then lets shortcut keys step the one TextZoom, whose changed
 * signal writes each new size back to the settings.
 */
#include "app/TextZoomKeys.h"

#include "ui/TextZoom.h"

#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QWidget>

namespace korvane::app {

namespace {

QString settingsKey(const QWidget& window)
{
    // The window needs its object name before wireTextZoom runs, since the key is built from it on
    // loading and again on each save.
    return window.objectName() + QStringLiteral("/textZoom");
}

void addKeys(QWidget& window, const QList<QKeySequence>& keys, ui::TextZoom& zoom, void (ui::TextZoom::*step)())
{
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &zoom, step);
    }
}

} // namespace

void wireTextZoom(QWidget& window, ui::TextZoom& zoom)
{
    bool known = false;
    const int kept = QSettings().value(settingsKey(window)).toInt(&known);
    zoom.setPercent(known ? kept : ui::TextZoom::normal);
    // Connected after the kept size is applied, so restoring it writes nothing back; with the
    // window as context, the connection ends with the window it captures.
    QObject::connect(&zoom, &ui::TextZoom::changed, &window,
        [&window](int percent) { QSettings().setValue(settingsKey(window), percent); });
    // Plus shares its key with the equals sign on many keyboards.
    addKeys(window, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, zoom,
        &ui::TextZoom::zoomIn);
    addKeys(window, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, zoom, &ui::TextZoom::zoomOut);
    addKeys(window, {QKeySequence(Qt::CTRL | Qt::Key_0)}, zoom, &ui::TextZoom::reset);
}

} // namespace korvane::app
