#pragma once

#include <QObject>
#include <QPointer>

class QMimeData;
class QWidget;

namespace korvane::app {

// Drops onto a window: one exchange file (a local file that isExchangeFile takes) is taken and
// handed on once the drop has ended; any other file or text is refused, whatever control is under
// it.
class ExchangeFileDrop : public QObject
{
    Q_OBJECT

public:
    // Watches every drop onto window and its controls; window accepts drops from then on.
    explicit ExchangeFileDrop(QWidget& window);
    ~ExchangeFileDrop() override;

    // While disabled every drop is refused.
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The one local exchange file the data holds; empty for anything else.
    static QString exchangeFile(const QMimeData* data);

signals:
    // After the drop, from the event loop: the dropping program is not held while the file is used.
    void fileDropped(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_enabled = true;
};

} // namespace korvane::app
