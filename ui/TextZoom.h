#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <utility>

class QWidget;

namespace korvane::ui {

class DbGrid;

// The font at a percentage of its size.
QFont zoomedFont(const QFont& font, int percent);

// The size of the text in the controls that show the data, in steps from 70 to 200 per cent of
// their own size: the grids (their cells, titles and columns together) and plain text controls.
// The controls keep their places and sizes, so a grid shows fewer rows of larger text.
class TextZoom : public QObject
{
    Q_OBJECT

public:
    static constexpr int normal = 100;
    static constexpr std::array<int, 9> steps {70, 80, 90, 100, 110, 125, 150, 175, 200};

    // The texts' fonts as they are now are their normal size.
    TextZoom(const QList<DbGrid*>& grids, const QList<QWidget*>& texts, QObject* parent);

    int percent() const { return m_percent; }
    // The step nearest to the percentage.
    void setPercent(int percent);
    void zoomIn(); // the next step up, if any
    void zoomOut(); // the next step down, if any
    void reset();

signals:
    void changed(int percent);

private:
    void apply();

    QList<QPointer<DbGrid>> m_grids;
    QList<std::pair<QPointer<QWidget>, QFont>> m_texts;
    int m_percent = normal;
};

} // namespace korvane::ui
