#pragma once

#include "catalogue/db/Wait.h"

#include <QObject>
#include <QString>
#include <vector>

class QLabel;
class QWidget;

namespace korvane::app {

// The window while a command waits for another program that holds the catalogue: LabelProcess
// and the status bar say so, and the window keeps painting and answering the window manager, but
// takes no user input and does not close until the wait is over. The views that read rows from
// the catalogue as they paint keep their last picture meanwhile, since the catalogue is in the
// middle of the command's call.
class WindowWaitNotice final : public QObject, public db::WaitObserver
{
public:
    static constexpr const char* waitingText = QT_TRANSLATE_NOOP("korvane::app", "正在等待其他程序…");

    WindowWaitNotice(QWidget& window, std::vector<QLabel*> labels, std::vector<QWidget*> catalogueViews);
    ~WindowWaitNotice() override;
    WindowWaitNotice(const WindowWaitNotice&) = delete;
    WindowWaitNotice& operator=(const WindowWaitNotice&) = delete;

    void waitStarted(const QString& where) override;
    void stillWaiting() override;
    void waitEnded() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::vector<QLabel*> m_labels;
    std::vector<QWidget*> m_views;
    std::vector<QString> m_shownBefore;
    bool m_waiting = false;
    // The wait began while a view painted: nothing more may paint until it ends.
    bool m_quiet = false;
    bool m_processing = false;
    db::WaitObserverInstalled m_installed;
};

} // namespace korvane::app
