/*
 * Draws the title row and the row indicator strip of a grid, one class serving both orientations.
 * The horizontal header leaves mouse handling to QHeaderView and only notes whether a button is
 * down, so that widths set by the user can be told from widths set by code. The vertical one
 * bypasses that handling and just reports which row was pressed. Its marks come from the model
 * through RowMarkRole.
 */
#include "ui/DbGridHeader.h"

#include "ui/DataSetModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvane::ui {

// The light lines stop one pixel short and the dark ones come last, so the top right and bottom
// left corners are dark.
void drawRaisedPanel(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.fillRect(rect, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
    painter.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

DbGridHeader::DbGridHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    // Titles are dragged wider or narrower, never clicked or moved; rows keep the grid's height.
    setSectionResizeMode(orientation == Qt::Horizontal ? QHeaderView::Interactive : QHeaderView::Fixed);
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    // Lets a column shrink to a single pixel instead of stopping at the style's own minimum.
    setMinimumSectionSize(1);
    // The signal also fires when code resizes a section. Only sizes that change while m_mouseDown
    // is set are remembered, under the section's logical index.
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_mouseDown)
            m_userSizes.insert(section, size);
    });
}

QSize DbGridHeader::sizeHint() const
{
    // Asking the model for every section's text, as the standard header does, would read rows.
    if (orientation() == Qt::Vertical)
        return QSize(indicatorWidth, length());
    return QSize(length(), fontMetrics().height() + 4);
}

void DbGridHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // Beyond the last section the grid shows its background, not an empty header.
    const int end = length() - offset();
    // With sections 300 pixels long, scrolled by 50, in a viewport 400 wide, the last one ends at
    // 250 and the remaining 150 are filled. Once the sections reach the edge the rectangle is
    // invalid and nothing is drawn.
    const QRect area = viewport()->rect();
    const QRect rest = orientation() == Qt::Horizontal ? QRect(end, 0, area.width() - end, area.height())
                                                       : QRect(0, end, area.width(), area.height() - end);
    if (rest.isValid()) {
        QPainter painter(viewport());
        painter.fillRect(rest, palette().color(QPalette::Base));
    }
}

void DbGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    drawRaisedPanel(*painter, rect, palette());
    if (orientation() == Qt::Vertical) {
        paintIndicator(*painter, rect, logicalIndex);
        return;
    }
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString());
}

void DbGridHeader::paintIndicator(QPainter& painter, const QRect& rect, int row) const
{
    using Mark = DataSetModel::RowMark;
    // The model hands the mark over as an integer; without a model the row has none.
    const Mark mark
        = model() ? Mark(model()->headerData(row, Qt::Vertical, DataSetModel::RowMarkRole).toInt()) : Mark::None;
    if (mark == Mark::None)
        return;
    const QColor ink = palette().color(QPalette::ButtonText);
    const QPointF c = QRectF(rect).center();
    painter.setRenderHint(QPainter::Antialiasing, false);
    switch (mark) {
    case Mark::Inserting: {
        painter.setPen(QPen(ink, 1));
        // An eight-armed star: the upright strokes reach 3.5 from the centre, the diagonals 2.5
        // along each axis.
        const double r = 3.5;
        painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        painter.drawLine(QPointF(c.x() - r + 1, c.y() - r + 1), QPointF(c.x() + r - 1, c.y() + r - 1));
        painter.drawLine(QPointF(c.x() - r + 1, c.y() + r - 1), QPointF(c.x() + r - 1, c.y() - r + 1));
        break;
    }
    case Mark::Editing: {
        painter.setPen(QPen(ink, 1));
        // A text cursor shape in whole pixels, 9 tall with bars 5 wide.
        const int x = int(c.x());
        const int top = int(c.y()) - 4;
        const int bottom = int(c.y()) + 4;
        painter.drawLine(x, top, x, bottom);
        painter.drawLine(x - 2, top, x + 2, top);
        painter.drawLine(x - 2, bottom, x + 2, bottom);
        break;
    }
    case Mark::Current: {
        QPainterPath triangle;
        // A triangle pointing right at the row, 4 wide and 8 tall around the centre.
        triangle.moveTo(c.x() - 2, c.y() - 4);
        triangle.lineTo(c.x() + 2, c.y());
        triangle.lineTo(c.x() - 2, c.y() + 4);
        triangle.closeSubpath();
        painter.fillPath(triangle, ink);
        break;
    }
    case Mark::None:
        break;
    }
}

void DbGridHeader::mousePressEvent(QMouseEvent* event)
{
    if (orientation() == Qt::Horizontal) {
        // Set before the base class runs, so that the resizing which follows counts as the user's.
        m_mouseDown = true;
        QHeaderView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int row = logicalIndexAt(event->position().toPoint());
        // Below the last row the index is -1 and the press is ignored.
        if (row >= 0)
            emit rowPressed(row);
    }
}

void DbGridHeader::mouseMoveEvent(QMouseEvent* event)
{
    // Vertical moves stop here, so dragging over the indicators neither selects nor resizes.
    if (orientation() == Qt::Horizontal)
        QHeaderView::mouseMoveEvent(event);
}

void DbGridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (orientation() == Qt::Horizontal) {
        QHeaderView::mouseReleaseEvent(event);
        // Cleared after the base class has finished, and only once no button is held: letting go
        // of the left one while the right is down keeps it set.
        m_mouseDown = event->buttons() != Qt::NoButton;
    }
}

// A double click on a title's border fits the column to the values in sight.
void DbGridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (orientation() == Qt::Horizontal) {
        // Qt delivers the second press of a double click as this event rather than as a press, so
        // the flag is set here too. A resize made while the base class handles it is then
        // remembered like a drag.
        m_mouseDown = true;
        QHeaderView::mouseDoubleClickEvent(event);
    }
}

} // namespace korvane::ui
