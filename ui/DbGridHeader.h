#pragma once

#include <QHeaderView>

class QPainter;

namespace korvane::ui {

// The raised panel of the grid's titles, row indicators and corner.
void drawRaisedPanel(QPainter& painter, const QRect& rect, const QPalette& palette);

// The grid's title row (horizontal) or its column of row indicators (vertical), drawn as the
// classic grid draws them: raised panels, the titles left-aligned, and in the indicator of the
// dataset's current row a triangle, an I-beam while the row is edited or a star while it is new.
class DbGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int indicatorWidth = 12;

    DbGridHeader(Qt::Orientation orientation, QWidget* parent);

    QSize sizeHint() const override;

signals:
    // A row's indicator was pressed with the left button.
    void rowPressed(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintIndicator(QPainter& painter, const QRect& rect, int row) const;
};

} // namespace korvane::ui
