#include "ui/DbGrid.h"

#include "ui/DataLink.h"
#include "ui/ErrorReport.h"

#include "catalogue/DataSource.h"
#include "catalogue/Dataset.h"
#include "catalogue/Error.h"
#include "catalogue/Field.h"
#include "ui/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QValidator>

#include <algorithm>

namespace korvane::ui {

using catalogue::Dataset;
using catalogue::Field;
using catalogue::FieldKind;

namespace {

constexpr int indicatorWidth = 12;
constexpr int defaultColumnWidth = 64;

// Refuses typing beyond the column's size but, unlike a maximum length, lets a longer pick-list
// entry through, so that the field can refuse it with its own message instead of cutting it.
class LengthValidator : public QValidator
{
public:
    using QValidator::QValidator;
    void setMaximum(int maximum) { m_maximum = maximum; }
    State validate(QString& input, int&) const override
    {
        return m_maximum <= 0 || input.size() <= m_maximum ? Acceptable : Invalid;
    }

private:
    int m_maximum = 0;
};

QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

void drawRaised(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.fillRect(rect, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
    painter.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

DbGrid::DbGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_titleFont(font())
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // The classic grid always shows where the rows are; a bar that comes and goes would also
    // resize the viewport while the rows are being counted.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Base);

    m_lineEditor = new QLineEdit(viewport());
    m_lineEditor->setObjectName(QStringLiteral("cellLineEditor"));
    m_lineEditor->setFrame(false);
    m_lineEditor->hide();
    m_lineEditor->installEventFilter(this);
    connect(m_lineEditor, &QLineEdit::textEdited, this, [this] { m_editorModified = true; });

    m_comboEditor = new QComboBox(viewport());
    m_comboEditor->setObjectName(QStringLiteral("cellPickListEditor"));
    m_comboEditor->setEditable(true);
    m_comboEditor->setInsertPolicy(QComboBox::NoInsert);
    m_comboEditor->setFrame(false);
    m_comboEditor->setCompleter(nullptr);
    m_comboEditor->setValidator(new LengthValidator(m_comboEditor));
    m_comboEditor->hide();
    m_comboEditor->installEventFilter(this);
    m_comboEditor->lineEdit()->installEventFilter(this);
    connect(m_comboEditor->lineEdit(), &QLineEdit::textEdited, this, [this] { m_editorModified = true; });
    connect(m_comboEditor, &QComboBox::activated, this, [this] {
        if (!m_settingEditorText)
            m_editorModified = true;
    });
}

DbGrid::~DbGrid() = default;

// ---- binding ----

void DbGrid::setDataSource(catalogue::DataSource* source)
{
    if (relink(m_source, m_connections, source, this,
               {&DbGrid::onDataSetChanged, &DbGrid::onLayoutChanged, &DbGrid::onCurrentChanged, &DbGrid::onStateChanged,
                &DbGrid::onRowChanged, &DbGrid::onAboutToPost}))
        onDataSetChanged();
}

catalogue::DataSource* DbGrid::dataSource() const
{
    return m_source;
}

Dataset* DbGrid::dataset() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

void DbGrid::onDataSetChanged()
{
    closeEditor();
    m_editorDismissed = false;
    m_currentColumn = std::clamp(m_currentColumn, 0, std::max(0, columnCount() - 1));
    markLayoutDirty(true);
    syncEditor();
}

void DbGrid::onLayoutChanged()
{
    markLayoutDirty(true);
    syncEditor();
}

void DbGrid::onCurrentChanged()
{
    m_editorDismissed = false;
    markLayoutDirty(true);
    syncEditor();
}

void DbGrid::onRowChanged(int)
{
    viewport()->update();
    if (m_editorOpen && !m_editorModified && !m_committing) {
        if (Field* field = fieldAt(m_editorColumn)) {
            m_editorOriginal = formatValue(field, field->value());
            setEditorText(m_editorOriginal);
        }
    }
}

void DbGrid::onStateChanged()
{
    Dataset* data = dataset();
    if (!data || !data->isEditing())
        m_editorDismissed = false;
    viewport()->update();
    syncEditor();
}

// ---- columns ----

void DbGrid::setColumns(const QList<Column>& columns)
{
    closeEditor();
    m_columns = columns;
    m_currentColumn = std::clamp(m_currentColumn, 0, std::max(0, columnCount() - 1));
    markLayoutDirty(false);
    syncEditor();
}

QList<DbGrid::Column> DbGrid::effectiveColumns() const
{
    if (!m_columns.isEmpty())
        return m_columns;
    QList<Column> columns;
    if (Dataset* data = dataset())
        for (const auto& field : data->table().fields)
            columns << Column{field.name, field.name, 0, {}};
    return columns;
}

int DbGrid::columnCount() const
{
    if (!m_columns.isEmpty())
        return int(m_columns.size());
    Dataset* data = dataset();
    return data ? int(data->table().fields.size()) : 0;
}

DbGrid::Column DbGrid::column(int index) const
{
    const QList<Column> columns = effectiveColumns();
    return index >= 0 && index < columns.size() ? columns[index] : Column{};
}

void DbGrid::setPickList(int column, const QStringList& items)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].pickList = items;
    if (m_editorOpen && m_editorColumn == column) {
        closeEditor();
        syncEditor();
    }
}

void DbGrid::clearPickList(int column)
{
    setPickList(column, {});
}

int DbGrid::columnWidth(const Column& column) const
{
    if (column.width > 0)
        return column.width;
    int characters = 0;
    if (Dataset* data = dataset())
        if (Field* field = data->findField(column.fieldName))
            characters = field->displayWidth();
    if (characters <= 0)
        return defaultColumnWidth;
    const QString title = column.title.isEmpty() ? column.fieldName : column.title;
    return std::max(characters * fontMetrics().horizontalAdvance(QLatin1Char('0')),
                    QFontMetrics(m_titleFont).horizontalAdvance(title))
           + 4;
}

int DbGrid::columnLeft(int column) const
{
    const QList<Column> columns = effectiveColumns();
    int x = 0;
    for (int i = 0; i < column && i < columns.size(); ++i)
        x += columnWidth(columns[i]);
    return x;
}

int DbGrid::totalColumnsWidth() const
{
    int width = 0;
    for (const Column& column : effectiveColumns())
        width += columnWidth(column);
    return width;
}

Field* DbGrid::fieldAt(int column) const
{
    Dataset* data = dataset();
    if (!data || column < 0)
        return nullptr;
    const Column c = this->column(column);
    return c.fieldName.isEmpty() ? nullptr : data->findField(c.fieldName);
}

Field* DbGrid::selectedField() const
{
    return fieldAt(m_currentColumn);
}

void DbGrid::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    markLayoutDirty(false);
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        closeEditor();
    else
        syncEditor();
}

void DbGrid::setCurrentColumn(int column)
{
    moveToColumn(column);
}

// ---- values ----

QString DbGrid::formatValue(const Field* field, const QVariant& value) const
{
    if (!field)
        return {};
    switch (field->kind()) {
    case FieldKind::Blob:
        return value.toLongLong() > 0 ? QStringLiteral("(BLOB)") : QStringLiteral("(blob)"); // the content's size
    case FieldKind::Memo:
        return value.isNull() || value.toString().isEmpty() ? QStringLiteral("(memo)") : QStringLiteral("(MEMO)");
    case FieldKind::DateTime:
        return value.toString().replace(QLatin1Char('T'), QLatin1Char(' '));
    case FieldKind::WideString:
        break;
    }
    return value.toString();
}

QString DbGrid::displayText(int displayRow, int column) const
{
    Dataset* data = dataset();
    Field* field = fieldAt(column);
    if (!data || !field || displayRow < 0 || displayRow >= data->displayRowCount())
        return {};
    ++m_fetchedCells;
    return formatValue(field, data->displayValue(displayRow, field->index()));
}

// ---- geometry ----

int DbGrid::rowHeight() const
{
    return fontMetrics().height() + 4;
}

int DbGrid::titleHeight() const
{
    return QFontMetrics(m_titleFont).height() + 4;
}

int DbGrid::fullyVisibleRows() const
{
    return std::max(0, (viewport()->height() - titleHeight()) / rowHeight());
}

int DbGrid::firstVisibleRow() const
{
    syncLayout();
    return verticalScrollBar()->value();
}

int DbGrid::visibleRowCount() const
{
    syncLayout();
    Dataset* data = dataset();
    const int rows = data ? data->displayRowCount() : 0;
    const int space = viewport()->height() - titleHeight();
    const int inSight = space > 0 ? (space + rowHeight() - 1) / rowHeight() : 0;
    return std::clamp(rows - verticalScrollBar()->value(), 0, inSight);
}

QRect DbGrid::rowRect(int displayRow) const
{
    const int top = firstVisibleRow();
    if (displayRow < top || displayRow >= top + visibleRowCount())
        return {};
    const int y = titleHeight() + (displayRow - top) * rowHeight();
    const int right = std::min(viewport()->width(), indicatorWidth + totalColumnsWidth() - horizontalScrollBar()->value());
    return QRect(0, y, right, rowHeight());
}

QRect DbGrid::cellRect(int displayRow, int column) const
{
    const QRect row = rowRect(displayRow);
    if (row.isNull() || column < 0 || column >= columnCount())
        return {};
    const int x = indicatorWidth + columnLeft(column) - horizontalScrollBar()->value();
    return QRect(x, row.top(), columnWidth(this->column(column)), row.height());
}

DbGrid::Hit DbGrid::hitTest(const QPoint& position) const
{
    Hit hit;
    Dataset* data = dataset();
    if (!data || position.y() < titleHeight())
        return hit;
    const int row = firstVisibleRow() + (position.y() - titleHeight()) / rowHeight();
    if (row >= data->displayRowCount())
        return hit;
    hit.row = row;
    if (position.x() < indicatorWidth)
        return hit;
    int x = indicatorWidth - horizontalScrollBar()->value();
    const QList<Column> columns = effectiveColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const int width = columnWidth(columns[i]);
        if (position.x() >= x && position.x() < x + width) {
            hit.column = i;
            break;
        }
        x += width;
    }
    if (hit.column < 0)
        hit.row = -1;
    return hit;
}

QSize DbGrid::sizeHint() const
{
    return QSize(320, 120);
}

void DbGrid::markLayoutDirty(bool followCurrent)
{
    m_followCurrent = m_followCurrent || followCurrent;
    viewport()->update();
    if (m_layoutDirty)
        return;
    // Deleting many rows sends a signal for each; the scroll bars are set once, when the events
    // are next processed (or earlier, when something asks for the geometry).
    m_layoutDirty = true;
    QMetaObject::invokeMethod(this, [this] { syncLayout(); }, Qt::QueuedConnection);
}

void DbGrid::syncLayout() const
{
    if (!m_layoutDirty || m_syncing)
        return;
    m_syncing = true;
    m_layoutDirty = false;
    Dataset* data = dataset();
    const int rows = data ? data->displayRowCount() : 0;
    const int page = std::max(1, fullyVisibleRows());
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, rows - page));
    vertical->setPageStep(page);
    vertical->setSingleStep(1);
    if (m_followCurrent) {
        m_followCurrent = false;
        const int current = data ? data->currentDisplayRow() : -1;
        if (current >= 0 && current < vertical->value())
            vertical->setValue(current);
        else if (current >= vertical->value() + page)
            vertical->setValue(current - page + 1);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const int dataWidth = std::max(1, viewport()->width() - indicatorWidth);
    horizontal->setRange(0, std::max(0, totalColumnsWidth() - dataWidth));
    horizontal->setPageStep(dataWidth);
    horizontal->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
    m_syncing = false;
    placeEditor();
}

void DbGrid::ensureColumnVisible(int column)
{
    syncLayout();
    const int left = columnLeft(column);
    const int right = left + columnWidth(this->column(column));
    const int dataWidth = viewport()->width() - indicatorWidth;
    QScrollBar* horizontal = horizontalScrollBar();
    if (left < horizontal->value())
        horizontal->setValue(left);
    else if (right > horizontal->value() + dataWidth)
        horizontal->setValue(std::min(left, right - dataWidth));
}

void DbGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    markLayoutDirty(false);
}

void DbGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    placeEditor();
}

void DbGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        markLayoutDirty(false);
}

// ---- painting ----

void DbGrid::paintTitles(QPainter& painter, const QList<Column>& columns, int xOffset) const
{
    const int height = titleHeight();
    drawRaised(painter, QRect(0, 0, indicatorWidth, height), palette());
    painter.save();
    painter.setClipRect(QRect(indicatorWidth, 0, viewport()->width() - indicatorWidth, height));
    painter.setFont(m_titleFont);
    int x = indicatorWidth - xOffset;
    for (const Column& column : columns) {
        const int width = columnWidth(column);
        if (x + width > indicatorWidth && x < viewport()->width()) {
            const QRect cell(x, 0, width, height);
            drawRaised(painter, cell, palette());
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             column.title.isEmpty() ? column.fieldName : column.title);
        }
        x += width;
    }
    painter.restore();
}

void DbGrid::paintIndicator(QPainter& painter, const QRect& rect, int displayRow, int currentRow) const
{
    drawRaised(painter, rect, palette());
    if (displayRow != currentRow)
        return;
    Dataset* data = dataset();
    const QColor ink = palette().color(QPalette::ButtonText);
    const QPointF c = QRectF(rect).center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (data && data->state() == Dataset::State::Insert) {
        // an asterisk: the row is new
        painter.setPen(QPen(ink, 1));
        const double r = 3.5;
        painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        painter.drawLine(QPointF(c.x() - r + 1, c.y() - r + 1), QPointF(c.x() + r - 1, c.y() + r - 1));
        painter.drawLine(QPointF(c.x() - r + 1, c.y() + r - 1), QPointF(c.x() + r - 1, c.y() - r + 1));
    } else if (data && data->state() == Dataset::State::Edit) {
        // an I-beam: the row is being written
        painter.setPen(QPen(ink, 1));
        const int x = int(c.x());
        const int top = int(c.y()) - 4;
        const int bottom = int(c.y()) + 4;
        painter.drawLine(x, top, x, bottom);
        painter.drawLine(x - 2, top, x + 2, top);
        painter.drawLine(x - 2, bottom, x + 2, bottom);
    } else {
        QPainterPath triangle;
        triangle.moveTo(c.x() - 2, c.y() - 4);
        triangle.lineTo(c.x() + 2, c.y());
        triangle.lineTo(c.x() - 2, c.y() + 4);
        triangle.closeSubpath();
        painter.fillPath(triangle, ink);
    }
    painter.restore();
}

void DbGrid::paintEvent(QPaintEvent*)
{
    syncLayout();
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const QList<Column> columns = effectiveColumns();
    const int xOffset = horizontalScrollBar()->value();
    paintTitles(painter, columns, xOffset);

    Dataset* data = dataset();
    if (!data || !data->active())
        return;

    std::vector<Field*> fields;
    for (int i = 0; i < columns.size(); ++i)
        fields.push_back(fieldAt(i));
    const int height = rowHeight();
    const int rows = data->displayRowCount();
    const int current = data->currentDisplayRow();
    const bool focused = hasFocus() || editorHasFocus();
    const QColor base = palette().color(QPalette::Base);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor rowTint = blend(base, highlight, 0.18);
    const QColor lines = palette().color(QPalette::Mid);

    try {
        for (int row = verticalScrollBar()->value(), y = titleHeight(); row < rows && y < area.height(); ++row, y += height) {
            paintIndicator(painter, QRect(0, y, indicatorWidth, height), row, current);
            painter.save();
            painter.setClipRect(QRect(indicatorWidth, y, area.width() - indicatorWidth, height));
            int x = indicatorWidth - xOffset;
            for (int column = 0; column < columns.size(); ++column) {
                const int width = columnWidth(columns[column]);
                const QRect cell(x, y, width, height);
                x += width;
                if (cell.right() < indicatorWidth || cell.left() >= area.width())
                    continue;
                const bool currentCell = row == current && column == m_currentColumn;
                QColor fill = row == current ? rowTint : base;
                QColor ink = palette().color(QPalette::Text);
                if (currentCell && focused) {
                    fill = highlight;
                    ink = palette().color(QPalette::HighlightedText);
                }
                painter.fillRect(cell, fill);
                if (Field* field = fields[std::size_t(column)]) {
                    ++m_fetchedCells;
                    const QString text = formatValue(field, data->displayValue(row, field->index()));
                    painter.setPen(ink);
                    painter.drawText(cell.adjusted(2, 0, -3, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                }
                painter.setPen(lines);
                painter.drawLine(cell.topRight(), cell.bottomRight());
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
                if (currentCell && focused) {
                    QPen dotted(palette().color(QPalette::HighlightedText), 1, Qt::DotLine);
                    painter.setPen(dotted);
                    painter.drawRect(cell.adjusted(0, 0, -2, -2));
                }
            }
            painter.restore();
        }
    } catch (const Error&) {
        // A row the engine cannot read stays blank; a dialog from inside a paint would repaint forever.
    }
}

// ---- user actions ----

bool DbGrid::moveToRow(int displayRow)
{
    Dataset* data = dataset();
    if (!data || !data->active() || displayRow < 0)
        return false;
    if (!commitEdit())
        return false;
    const int target = std::min(displayRow, data->displayRowCount() - 1);
    return runGuarded(this, [&] { data->moveToDisplayRow(target); });
}

bool DbGrid::moveBy(int rows)
{
    Dataset* data = dataset();
    if (!data || !data->active() || data->displayRowCount() == 0)
        return false;
    const int target = std::clamp(data->currentDisplayRow() + rows, 0, data->displayRowCount() - 1);
    return moveToRow(target);
}

bool DbGrid::moveToColumn(int column)
{
    const int count = columnCount();
    if (count == 0)
        return false;
    column = std::clamp(column, 0, count - 1);
    if (column != m_currentColumn) {
        if (!commitEdit())
            return false;
        m_currentColumn = column;
        m_editorDismissed = false;
        syncEditor();
        viewport()->update();
    }
    ensureColumnVisible(column);
    return true;
}

// Down on the last row adds a row, as the classic grid does, where the data source lets typing edit.
bool DbGrid::appendAtEnd()
{
    Dataset* data = dataset();
    if (!data || !data->active() || m_readOnly || !m_source->autoEdit())
        return false;
    if (!commitEdit())
        return false;
    if (data->state() == Dataset::State::Insert && !data->modified())
        return false;
    return runGuarded(this, [&] { data->append(); });
}

bool DbGrid::startEditing(const QString& typed, bool replaceText)
{
    Field* field = selectedField();
    if (m_readOnly || !field || field->isBlob() || !m_source)
        return false;
    m_editorDismissed = false;
    bool editing = false;
    if (!runGuarded(this, [&] { editing = m_source->edit(); }) || !editing)
        return false;
    if (!m_editorOpen)
        openEditor();
    if (!m_editorOpen)
        return false;
    if (replaceText) {
        setEditorText(typed);
        QLineEdit* line = m_activeEditor == m_comboEditor ? m_comboEditor->lineEdit() : m_lineEditor;
        line->deselect();
        line->end(false);
        m_editorModified = true;
    }
    m_activeEditor->setFocus();
    return true;
}

void DbGrid::deleteCurrentRow()
{
    Dataset* data = dataset();
    if (m_readOnly || !data || !data->active() || data->recordCount() == 0)
        return;
    if (Dialogs::confirm(this, QStringLiteral("Delete record?")))
        runGuarded(this, [&] { data->remove(); });
}

bool DbGrid::event(QEvent* event)
{
    // Tab moves between cells here, not between widgets.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    Dataset* data = dataset();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int page = std::max(1, fullyVisibleRows());
    const int last = data ? data->displayRowCount() - 1 : -1;
    const int current = data ? data->currentDisplayRow() : -1;
    switch (event->key()) {
    case Qt::Key_Up:
        moveBy(-1);
        break;
    case Qt::Key_Down:
        if (current >= last)
            appendAtEnd();
        else
            moveBy(1);
        break;
    case Qt::Key_PageUp:
        moveBy(-page);
        break;
    case Qt::Key_PageDown:
        moveBy(page);
        break;
    case Qt::Key_Home:
        if (control)
            moveToRow(0);
        else
            moveToColumn(0);
        break;
    case Qt::Key_End:
        if (control)
            moveToRow(last);
        else
            moveToColumn(columnCount() - 1);
        break;
    case Qt::Key_Left:
        moveToColumn(m_currentColumn - 1);
        break;
    case Qt::Key_Right:
        moveToColumn(m_currentColumn + 1);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) {
            if (m_currentColumn > 0)
                moveToColumn(m_currentColumn - 1);
            else if (current > 0 && moveBy(-1))
                moveToColumn(columnCount() - 1);
        } else if (m_currentColumn < columnCount() - 1) {
            moveToColumn(m_currentColumn + 1);
        } else if (current < last ? moveBy(1) : appendAtEnd()) {
            moveToColumn(0);
        }
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        startEditing(QString(), false);
        break;
    case Qt::Key_Insert:
        if (!m_readOnly && data && data->active() && m_source->autoEdit() && commitEdit())
            runGuarded(this, [&] { data->insert(); });
        break;
    case Qt::Key_Delete:
        if (control)
            deleteCurrentRow();
        else
            event->ignore();
        break;
    default: {
        const QString text = event->text();
        const bool typing = !text.isEmpty() && text.at(0).isPrint()
                            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typing)
            startEditing(text, true);
        else
            event->ignore();
        return;
    }
    }
    event->accept();
}

void DbGrid::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat())
        emit keyReleased(event->key(), event->modifiers());
    QAbstractScrollArea::keyReleaseEvent(event);
}

void DbGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressed = {};
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.row < 0)
        return;
    if (!moveToRow(hit.row))
        return;
    if (hit.column >= 0 && !moveToColumn(hit.column))
        return;
    m_pressed = hit;
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pressedOnCell = m_pressed.row >= 0 && m_pressed.column >= 0;
    m_pressed = {};
    if (event->button() != Qt::LeftButton || !pressedOnCell)
        return;
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.row >= 0 && hit.column >= 0)
        emit cellClicked(m_currentColumn);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
    if (m_pressed.column >= 0)
        startEditing(QString(), false);
}

void DbGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_editorOpen && m_activeEditor)
        m_activeEditor->setFocus();
    viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- the in-place editor ----

QWidget* DbGrid::cellEditor() const
{
    return m_editorOpen ? m_activeEditor : nullptr;
}

bool DbGrid::editorWanted() const
{
    Dataset* data = dataset();
    if (m_readOnly || !data || !data->isEditing() || data->currentDisplayRow() < 0)
        return false;
    const Field* field = selectedField();
    return field && !field->isBlob();
}

void DbGrid::syncEditor()
{
    if (m_committing)
        return;
    Dataset* data = dataset();
    const int row = data ? data->currentDisplayRow() : -1;
    if (m_editorOpen && (row != m_editorRow || m_currentColumn != m_editorColumn || !editorWanted()))
        closeEditor();
    if (!m_editorOpen && !m_editorDismissed && editorWanted())
        openEditor();
}

void DbGrid::openEditor()
{
    Dataset* data = dataset();
    Field* field = selectedField();
    if (!data || !field || field->isBlob())
        return;
    const Column current = column(m_currentColumn);
    const int limit = field->kind() == FieldKind::WideString ? field->size() : 0;
    m_settingEditorText = true;
    if (current.pickList.isEmpty()) {
        m_activeEditor = m_lineEditor;
        m_lineEditor->setMaxLength(limit > 0 ? limit : 32767);
    } else {
        m_activeEditor = m_comboEditor;
        m_comboEditor->clear();
        m_comboEditor->addItems(current.pickList);
        static_cast<LengthValidator*>(const_cast<QValidator*>(m_comboEditor->validator()))->setMaximum(limit);
    }
    m_settingEditorText = false;
    m_editorOriginal = formatValue(field, field->value());
    setEditorText(m_editorOriginal);
    m_editorModified = false;
    m_editorRow = data->currentDisplayRow();
    m_editorColumn = m_currentColumn;
    m_editorOpen = true;
    m_activeEditor->setFont(font());
    placeEditor();
    m_activeEditor->show();
    if (hasFocus())
        m_activeEditor->setFocus();
    viewport()->update();
}

void DbGrid::closeEditor()
{
    if (!m_editorOpen)
        return;
    const bool hadFocus = editorHasFocus();
    m_editorOpen = false;
    m_editorModified = false;
    m_editorRow = m_editorColumn = -1;
    if (hadFocus)
        setFocus();
    if (m_comboEditor->view()->isVisible())
        m_comboEditor->hidePopup();
    m_activeEditor->hide();
    viewport()->update();
}

void DbGrid::cancelEditor()
{
    m_editorDismissed = true;
    closeEditor();
}

void DbGrid::placeEditor() const
{
    if (!m_editorOpen || !m_activeEditor)
        return;
    QRect cell = cellRect(m_editorRow, m_editorColumn);
    if (cell.isNull()) {
        // Scrolled out of sight: kept alive (and focused) but not seen.
        cell = QRect(-1000, -1000, 10, rowHeight());
    }
    m_activeEditor->setGeometry(cell.adjusted(0, 0, -1, -1));
}

QString DbGrid::editorText() const
{
    return m_activeEditor == m_comboEditor ? m_comboEditor->currentText() : m_lineEditor->text();
}

void DbGrid::setEditorText(const QString& text)
{
    m_settingEditorText = true;
    if (m_activeEditor == m_comboEditor) {
        m_comboEditor->setEditText(text);
        m_comboEditor->lineEdit()->selectAll();
    } else {
        m_lineEditor->setText(text);
        m_lineEditor->selectAll();
    }
    m_settingEditorText = false;
}

bool DbGrid::editorHasFocus() const
{
    return m_activeEditor && (m_activeEditor->hasFocus() || m_activeEditor->isAncestorOf(QApplication::focusWidget()));
}

// Whoever posts the row (a button, a shortcut, a command), the text still in the cell goes with it.
// A refused text has been shown to the user by commitEdit and stays in the cell.
void DbGrid::onAboutToPost()
{
    commitEdit();
}

bool DbGrid::commitEdit()
{
    if (!m_editorOpen || !m_editorModified || m_committing)
        return true;
    Dataset* data = dataset();
    Field* field = fieldAt(m_editorColumn);
    if (!data || !field || !data->isEditing())
        return true;
    const QString text = editorText();
    QString refusal;
    m_committing = true;
    try {
        field->setValue(text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const Error& error) {
        refusal = error.message();
    }
    if (!refusal.isEmpty()) {
        // Still marked as committing, so the focus the message box takes does not commit again.
        Dialogs::message(this, refusal);
        m_committing = false;
        return false;
    }
    m_committing = false;
    m_editorModified = false;
    m_editorOriginal = text;
    viewport()->update();
    return true;
}

bool DbGrid::handleEditorKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (commitEdit()) {
            m_editorDismissed = true;
            closeEditor();
        }
        return true;
    case Qt::Key_Escape:
        cancelEditor();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt)
            return false; // opens the pick list
        keyPressEvent(event);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        keyPressEvent(event);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!control)
            return false;
        keyPressEvent(event);
        return true;
    default:
        return false;
    }
}

bool DbGrid::eventFilter(QObject* watched, QEvent* event)
{
    const bool isEditor = watched == m_lineEditor || watched == m_comboEditor || watched == m_comboEditor->lineEdit();
    if (!isEditor)
        return QAbstractScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_editorOpen && handleEditorKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ShortcutOverride: {
        // Keep Escape and Enter for the cell even where the window has shortcuts for them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_editorOpen && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && watched != m_comboEditor->lineEdit())
            emit keyReleased(key->key(), key->modifiers());
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        viewport()->update();
        if (event->type() == QEvent::FocusOut && m_editorOpen && !m_committing) {
            // Opening the pick list or switching windows is not leaving the cell; nor is a click
            // in the grid, whose own move commits (so a refused value is reported once).
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool leftTheCell = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
                                     && !m_comboEditor->view()->isVisible() && !editorHasFocus()
                                     && QApplication::focusWidget() != this;
            if (leftTheCell)
                commitEdit();
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace korvane::ui
