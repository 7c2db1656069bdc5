#pragma once

#include <QHash>
#include <QHeaderView>

class QPainter;

namespace korvane::ui {

// The raised panel of the grid's titles, row indicators and corner.
void drawRaisedPanel(QPainter& painter, const QRect& rect, const QPalette& palette);

// The grid's title row (horizontal) or its column of row indicators (vertical), drawn as the
// classic grid draws them: raised panels, the titles left-aligned, and in the indicator of the
// dataset's current row a triangle, an I-beam while the row is edited or a star while it is new.
// The user widens or narrows a column by dragging the border of its title.
class DbGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int indicatorWidth = 12;

    DbGridHeader(Qt::Orientation orientation, QWidget* parent);

    QSize sizeHint() const override;

    // The size the user gave a section with the mouse; 0 while the grid's own size holds.
    int userSize(int section) const { return m_userSizes.value(section); }
    void forgetUserSizes() { m_userSizes.clear(); }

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

    bool m_mouseDown = false; // a size set meanwhile is the user's
    QHash<int, int> m_userSizes;
};

} // namespace korvane::ui
