/*
 * Filters the drag and drop events of the whole application but handles just those of one window,
 * before the control under the pointer sees them. Each enter, move and drop event is judged by the
 * same test, so the pointer shows beforehand whether the drop will be taken. An accepted path
 * leaves through fileDropped, queued on the event loop.
 */
#include "app/ExchangeFileDrop.h"

#include "app/ExchangeFileType.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace korvane::app {

ExchangeFileDrop::ExchangeFileDrop(QWidget& window)
    : QObject(&window)
    , m_window(&window)
{
    window.setAcceptDrops(true);
    // Controls that take drops themselves (the search box would paste the text) see them after this.
    qApp->installEventFilter(this);
}

ExchangeFileDrop::~ExchangeFileDrop()
{
    qApp->removeEventFilter(this);
}

QString ExchangeFileDrop::exchangeFile(const QMimeData* data)
{
    // Two files dropped together are refused; neither is picked.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl& url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return isExchangeFile(path) ? path : QString();
}

bool ExchangeFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !m_window || target->window() != m_window)
        return false;
    // A leave event is no QDropEvent and carries no data, so it must not reach the cast below.
    if (event->type() == QEvent::DragLeave)
        return true;
    auto* drop = static_cast<QDropEvent*>(event); // a drag's enter and move events are drop events too
    const QString file = m_enabled ? exchangeFile(drop->mimeData()) : QString();
    if (file.isEmpty()) {
        // The refusal also returns true: with false the event would go on to the control, which
        // could accept it.
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop)
        QMetaObject::invokeMethod(
            this, [this, file] { emit fileDropped(file); }, Qt::QueuedConnection);
    return true;
}

} // namespace korvane::app
