/*
 * Puts a waiting text in the window's labels while a command is held up, and the former texts back
 * afterwards. waitStarted saves and changes the state, stillWaiting lets events through in short
 * slices, and waitEnded undoes the change. A wait that begins during a view's painting touches
 * neither labels nor views.
 */
#include "app/WaitNotice.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace korvane::app {

namespace {

bool painting(QWidget* view)
{
    if (view->paintingActive())
        return true;
    const auto* area = qobject_cast<QAbstractScrollArea*>(view);
    // A scroll area draws its contents on its viewport, so asking the area alone would miss that
    // painting.
    return area && area->viewport()->paintingActive();
}

} // namespace

WindowWaitNotice::WindowWaitNotice(QWidget& window, std::vector<QLabel*> labels, std::vector<QWidget*> catalogueViews)
    : QObject(&window)
    , m_window(window)
    , m_labels(std::move(labels))
    , m_views(std::move(catalogueViews))
    , m_installed(*this)
{ }

WindowWaitNotice::~WindowWaitNotice() = default;

void WindowWaitNotice::waitStarted(const QString&)
{
    m_waiting = true;
    m_quiet = std::any_of(m_views.begin(), m_views.end(), painting);
    if (m_quiet)
        return;
    m_shownBefore.clear();
    for (QLabel* label : m_labels) {
        m_shownBefore.push_back(label->text());
        label->setText(QCoreApplication::translate("korvane::app", waitingText));
        label->adjustSize();
    }
    for (QWidget* view : m_views)
        view->setUpdatesEnabled(false);
    m_window.installEventFilter(this);
    // Painted at once: a posted update would need the event loop, which the command is holding up.
    for (QLabel* label : m_labels)
        label->repaint();
}

void WindowWaitNotice::stillWaiting()
{
    // Events handled below may lead back here; m_processing stops that nesting.
    if (!m_waiting || m_quiet || m_processing)
        return;
    // Paint, expose and the window manager's pings; keys and clicks wait for the command's end.
    m_processing = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    m_processing = false;
}

void WindowWaitNotice::waitEnded()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    // A quiet wait changed nothing, so there is nothing to restore; the flag is cleared for the
    // next wait.
    if (std::exchange(m_quiet, false))
        return;
    m_window.removeEventFilter(this);
    for (QWidget* view : m_views)
        view->setUpdatesEnabled(true);
    for (std::size_t i = 0; i < m_labels.size() && i < m_shownBefore.size(); ++i) {
        m_labels[i]->setText(m_shownBefore[i]);
        m_labels[i]->adjustSize();
        m_labels[i]->repaint();
    }
}

bool WindowWaitNotice::eventFilter(QObject* watched, QEvent* event)
{
    // The command goes on under the window: it cannot close before the command is done.
    if (watched == &m_window && event->type() == QEvent::Close && m_waiting) {
        // Swallowing the event is not enough: a close event starts out accepted, and Qt would
        // still close the window.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvane::app
