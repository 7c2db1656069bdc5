#include "ui/DbGrid.h"

#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/Dataset.h"
#include "catalogue/dataset/Field.h"
#include "ui/DbGridDelegate.h"
#include "ui/DbGridHeader.h"
#include "ui/Dialogs.h"
#include "ui/ErrorReport.h"
#include "ui/TextZoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace korvane::ui {

using dataset::Dataset;
using dataset::Field;

namespace {

constexpr int defaultColumnWidth = 64;

// A value on a tab-separated line: tabs, line breaks and backslashes are written as the command
// line writes them, so that a line is always one row with a field for every column.
QString lineField(const QString& text)
{
    QString field;
    field.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
            field += QLatin1String("\\t");
            break;
        case u'\r':
            field += QLatin1String("\\r");
            break;
        case u'\n':
            field += QLatin1String("\\n");
            break;
        case u'\\':
            field += QLatin1String("\\\\");
            break;
        default:
            field += c;
        }
    }
    return field;
}

bool isKey(const QKeyEvent* event, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    return event->key() == key && (event->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

} // namespace

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
    , m_delegate(new DbGridDelegate(this))
{
    setHorizontalHeader(new DbGridHeader(Qt::Horizontal, this));
    auto* indicators = new DbGridHeader(Qt::Vertical, this);
    setVerticalHeader(indicators);
    setModel(m_model);
    setItemDelegate(m_delegate);

    // The dataset's current row is the only selection; editors open when the dataset edits.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    setShowGrid(false); // the delegate draws the lines, inside each cell as the classic grid does
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // The grid moves between its cells with Tab itself; asked to pass the focus on, it passes it.
    setTabKeyNavigation(false);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // The classic grid always shows where the rows are; a bar that comes and goes would also
    // resize the viewport while the rows are being counted.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setDefaultSectionSize(rowHeight());

    // The corner above the indicators is a panel like the titles beside it.
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DbGrid::onModelAboutToBeReset);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DbGrid::onModelReset);
    connect(m_model, &DataSetModel::currentRowChanged, this, &DbGrid::onCurrentRowChanged);
    connect(m_model, &DataSetModel::editStateChanged, this, &DbGrid::onEditStateChanged);
    connect(indicators, &DbGridHeader::rowPressed, this, [this](int row) { moveToRow(row); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &DbGrid::followScrollBar);
}

DbGrid::~DbGrid() = default;

// ---- binding ----

void DbGrid::setDataSource(dataset::DataSource* source)
{
    m_model->setDataSource(source);
    // The grid hears its rows through its model; the data source asks it for the text in a cell.
    m_link.link(source, this, {}, [this] { return commitEdit(); });
}

dataset::DataSource* DbGrid::dataSource() const
{
    return m_model->dataSource();
}

void DbGrid::onModelAboutToBeReset()
{
    closeCellEditor();
}

void DbGrid::onModelReset()
{
    m_editorDismissed = false;
    m_currentColumn = std::clamp(m_currentColumn, 0, std::max(0, columnCount() - 1));
    applySizes();
    syncCurrent();
    ensureRowVisible(m_model->currentRow());
    syncEditor();
}

void DbGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The view would drop an editor on a row that goes without handing the focus back.
    if (m_editor && m_editorIndex.row() >= start && m_editorIndex.row() <= end)
        closeCellEditor();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DbGrid::onCurrentRowChanged()
{
    m_editorDismissed = false;
    syncCurrent();
    ensureRowVisible(m_model->currentRow());
    syncEditor();
}

void DbGrid::onEditStateChanged()
{
    if (!m_model->isEditing())
        m_editorDismissed = false;
    viewport()->update();
    syncEditor();
}

// ---- columns ----

void DbGrid::setColumns(const QList<Column>& columns)
{
    static_cast<DbGridHeader*>(horizontalHeader())->forgetUserSizes();
    m_model->setColumns(columns);
}

void DbGrid::setPickList(int column, const QStringList& items)
{
    if (column < 0 || column >= m_model->columns().size())
        return;
    m_model->setPickList(column, items);
    if (m_editor && m_editorIndex.column() == column) {
        closeCellEditor();
        syncEditor();
    }
}

void DbGrid::clearPickList(int column)
{
    setPickList(column, {});
}

int DbGrid::widthOf(const Column& column) const
{
    if (column.width > 0)
        return column.width * m_zoom / TextZoom::normal;
    int characters = 0;
    if (Dataset* data = dataset())
        if (Field* field = data->findField(column.fieldName))
            characters = field->displayWidth();
    if (characters <= 0)
        return defaultColumnWidth;
    const QString title = column.title.isEmpty() ? column.fieldName : column.title;
    return std::max(characters * fontMetrics().horizontalAdvance(QLatin1Char('0')),
               QFontMetrics(titleFont()).horizontalAdvance(title))
           + 4;
}

// Rows are all one height, set once for the header rather than asked of each row.
void DbGrid::applySizes()
{
    if (verticalHeader()->defaultSectionSize() != rowHeight())
        verticalHeader()->setDefaultSectionSize(rowHeight());
    auto* titles = static_cast<DbGridHeader*>(horizontalHeader());
    for (int i = 0; i < columnCount(); ++i) {
        const int chosen = titles->userSize(i);
        const int width = chosen > 0 ? chosen : widthOf(column(i));
        if (titles->sectionSize(i) != width)
            titles->resizeSection(i, width);
    }
}

Field* DbGrid::selectedField() const
{
    return fieldAt(m_currentColumn);
}

void DbGrid::setTitleFont(const QFont& font)
{
    m_normalTitleFont = font;
    horizontalHeader()->setFont(zoomedFont(font, m_zoom));
    applySizes();
    updateGeometries();
}

void DbGrid::setZoom(int percent)
{
    if (percent == m_zoom)
        return;
    if (!m_normalFont)
        m_normalFont = font();
    if (!m_normalTitleFont)
        m_normalTitleFont = titleFont();
    m_zoom = percent;
    setFont(zoomedFont(*m_normalFont, percent));
    setTitleFont(*m_normalTitleFont);
    ensureRowVisible(m_model->currentRow());
}

QFont DbGrid::titleFont() const
{
    return horizontalHeader()->font();
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        closeCellEditor();
    else
        syncEditor();
}

void DbGrid::setCurrentColumn(int column)
{
    moveToColumn(column);
}

void DbGrid::focusFirstEditableCell()
{
    for (int column = 0; column < columnCount(); ++column) {
        const Field* field = fieldAt(column);
        if (field && !field->isBlob()) {
            moveToColumn(column);
            break;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

// ---- geometry ----

int DbGrid::rowHeight() const
{
    return fontMetrics().height() + 4;
}

int DbGrid::titleHeight() const
{
    return horizontalHeader()->sizeHint().height();
}

int DbGrid::fullyVisibleRows() const
{
    return std::max(0, viewport()->height() / rowHeight());
}

// Geometry asked for before the events are next processed is brought up to date first.
void DbGrid::layOutNow()
{
    executeDelayedItemsLayout();
}

int DbGrid::firstVisibleRow()
{
    layOutNow();
    return verticalScrollBar()->value();
}

int DbGrid::visibleRowCount()
{
    const int first = firstVisibleRow();
    const int height = viewport()->height();
    const int inSight = height > 0 ? (height + rowHeight() - 1) / rowHeight() : 0;
    return std::clamp(m_model->rowCount() - first, 0, inSight);
}

QRect DbGrid::rowRect(int displayRow)
{
    const int top = firstVisibleRow();
    if (displayRow < top || displayRow >= top + visibleRowCount())
        return {};
    const int right = std::min(viewport()->width(), horizontalHeader()->length() - horizontalHeader()->offset());
    return QRect(0, rowViewportPosition(displayRow), right, rowHeight());
}

QRect DbGrid::cellRect(int displayRow, int column)
{
    if (rowRect(displayRow).isNull() || column < 0 || column >= columnCount())
        return {};
    return visualRect(m_model->index(displayRow, column));
}

QSize DbGrid::sizeHint() const
{
    return QSize(320, 120);
}

// The rows in sight are painted afresh rather than moved: the old pixels are worth less than the
// copy of the whole viewport that moving them takes.
void DbGrid::scrollContentsBy(int dx, int dy)
{
    if (dx)
        horizontalHeader()->setOffset(horizontalScrollBar()->value());
    if (dy)
        verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    updateEditorGeometries();
    viewport()->update();
}

// At the end of the rows the view would line the last row up with the bottom and cut the top
// row in half; the grid's rows always start at the top, as they do everywhere else.
void DbGrid::updateGeometries()
{
    QTableView::updateGeometries();
    QHeaderView* indicators = verticalHeader();
    const int offset = indicators->offset();
    indicators->setOffsetToSectionPosition(verticalScrollBar()->value());
    if (indicators->offset() != offset) {
        updateEditorGeometries();
        viewport()->update();
    }
}

void DbGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    m_model->setFollowing(true);
    if (m_followPending)
        ensureRowVisible(m_model->currentRow());
}

// Out of sight the grid's model lets the rows go by unheeded: a delete-all run from another page
// then costs the grid nothing for each frame of its progress.
void DbGrid::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    m_model->setFollowing(false);
}

void DbGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applySizes();
}

// ---- the current cell ----

void DbGrid::syncCurrent()
{
    const int row = m_model->currentRow();
    const QModelIndex target = row >= 0 ? m_model->index(row, m_currentColumn) : QModelIndex();
    if (currentIndex() != target) {
        const QScopedValueRollback<bool> syncing(m_syncingCurrent, true);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    }
    // The whole current row is tinted, and the row it left is not.
    viewport()->update();
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Only the dataset moves the current row; whatever else moved the view's is put back (once
    // the rows have settled: the dataset tells where it stands right after).
    if (!m_syncingCurrent && !m_model->isChangingRows())
        syncCurrent();
}

void DbGrid::ensureRowVisible(int row)
{
    if (row < 0)
        return;
    // A grid out of sight has no page size yet; it follows the row when it shows.
    if (!isVisible()) {
        m_followPending = true;
        return;
    }
    m_followPending = false;
    layOutNow();
    QScrollBar* bar = verticalScrollBar();
    const int page = std::max(1, fullyVisibleRows());
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + page)
        bar->setValue(row - page + 1);
}

void DbGrid::ensureColumnVisible(int column)
{
    layOutNow();
    const QHeaderView* titles = horizontalHeader();
    const int left = titles->sectionPosition(column);
    const int right = left + titles->sectionSize(column);
    const int width = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + width)
        bar->setValue(std::min(left, right - width));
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
        syncCurrent();
        syncEditor();
    }
    ensureColumnVisible(column);
    return true;
}

// The scroll bar moves the current row, as the classic grid's does: an arrow makes the row just
// out of sight above or below current, the track moves it by a page, and the thumb takes it to the
// row as far into the rows as the thumb is into its track. The rows in sight follow the row, except
// under the thumb, which stays where it is dragged (the row it picks is always in sight there).
void DbGrid::followScrollBar(int action)
{
    Dataset* data = dataset();
    if (!data || !data->active() || data->displayRowCount() == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int page = std::max(1, fullyVisibleRows());
    const int last = data->displayRowCount() - 1;
    const int current = data->currentDisplayRow();
    const std::optional<int> target = [&]() -> std::optional<int> {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return top - 1;
        case QAbstractSlider::SliderSingleStepAdd:
            return top + page;
        case QAbstractSlider::SliderPageStepSub:
            return current - page;
        case QAbstractSlider::SliderPageStepAdd:
            return current + page;
        case QAbstractSlider::SliderToMinimum:
            return 0;
        case QAbstractSlider::SliderToMaximum:
            return last;
        case QAbstractSlider::SliderMove:
            return bar->maximum() > 0 ? int(qint64(bar->sliderPosition()) * last / bar->maximum()) : current;
        default:
            return std::nullopt;
        }
    }();
    if (!target)
        return;
    // The thumb stays where it was dragged; any other step of the bar is taken back, and the row's
    // move scrolls the rows as far as it needs.
    if (action == QAbstractSlider::SliderMove)
        bar->setValue(bar->sliderPosition());
    else
        bar->setSliderPosition(top);
    if (!moveToRow(std::clamp(*target, 0, last)))
        bar->setValue(top);
    ensureRowVisible(m_model->currentRow());
    emit scrollBarMoved();
}

// Down on the last row adds a row, as the classic grid does, where the data source lets typing edit.
bool DbGrid::appendAtEnd()
{
    Dataset* data = dataset();
    dataset::DataSource* source = dataSource();
    if (!data || !data->active() || m_readOnly || !source || !source->autoEdit())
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
    dataset::DataSource* source = dataSource();
    if (m_readOnly || !field || field->isBlob() || !source)
        return false;
    m_editorDismissed = false;
    bool editing = false;
    if (!runGuarded(this, [&] { editing = source->edit(); }) || !editing)
        return false;
    if (!m_editor)
        openCellEditor();
    if (!m_editor)
        return false;
    if (replaceText) {
        DbGridDelegate::setEditorText(m_editor, typed);
        QLineEdit* line = DbGridDelegate::lineOf(m_editor);
        line->deselect();
        line->end(false);
        line->setModified(true);
    }
    m_editor->setFocus();
    return true;
}

// Tab is the grid's own, so Ctrl+Tab (Ctrl+Shift+Tab) goes on to the next (previous) control, as
// in a text editor whose Tab is its own; what the cell's editor holds is written to the row first.
void DbGrid::leaveGrid(bool forward)
{
    if (!commitEdit())
        return;
    if (editorHasFocus())
        setFocus(Qt::TabFocusReason);
    focusNextPrevChild(forward);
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
    return QTableView::event(event);
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    notePress(event);
    if (copyToClipboard(event)) {
        event->accept();
        return;
    }
    Dataset* data = dataset();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int page = std::max(1, fullyVisibleRows());
    const int last = data ? data->displayRowCount() - 1 : -1;
    const int current = data ? data->currentDisplayRow() : -1;
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (!alt)
            moveBy(-1);
        break;
    case Qt::Key_Down:
        if (alt)
            break;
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
        if (control) {
            leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        } else if (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) {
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
        if (!m_readOnly && data && data->active() && dataSource()->autoEdit() && commitEdit())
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

// Ctrl+C (Ctrl+Insert) copies the current cell's text as it stands. Ctrl+Shift+C copies the
// current row as one line of the grid's columns separated by tabs, without a line end; an empty
// or null value is an empty field.
bool DbGrid::copyToClipboard(const QKeyEvent* event) const
{
    const bool wholeRow = isKey(event, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const bool cell = event->matches(QKeySequence::Copy) || isKey(event, Qt::Key_C, Qt::ControlModifier)
                      || isKey(event, Qt::Key_Insert, Qt::ControlModifier);
    if (!wholeRow && !cell)
        return false;
    const int row = m_model->currentRow();
    if (row < 0 || columnCount() == 0)
        return true;
    QString text;
    if (wholeRow) {
        QStringList fields;
        for (int column = 0; column < columnCount(); ++column)
            fields << lineField(displayText(row, column));
        text = fields.join(QLatin1Char('\t'));
    } else {
        text = displayText(row, m_currentColumn);
    }
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void DbGrid::keyReleaseEvent(QKeyEvent* event)
{
    reportRelease(event);
    QTableView::keyReleaseEvent(event);
}

// Only a key pressed here is reported when it is let go. The release of a key that closed a
// message box comes here when the focus comes back; reporting it would have the window refresh,
// and a refresh that fails raises the message again.
void DbGrid::notePress(const QKeyEvent* event)
{
    if (!event->isAutoRepeat())
        m_keysDown.insert(event->key());
}

void DbGrid::reportRelease(const QKeyEvent* event)
{
    if (!event->isAutoRepeat() && m_keysDown.remove(event->key()))
        emit keyReleased(event->key(), event->modifiers());
}

// Keys held while the focus went elsewhere are let go elsewhere.
void DbGrid::forgetKeysIfFocusLeft()
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus))
        m_keysDown.clear();
}

void DbGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressed = {};
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid() || !moveToRow(hit.row()) || !moveToColumn(hit.column()))
        return;
    m_pressed = {hit.row(), hit.column()};
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pressedOnCell = m_pressed.row >= 0;
    m_pressed = {};
    if (event->button() == Qt::LeftButton && pressedOnCell && indexAt(event->position().toPoint()).isValid())
        emit cellClicked(m_currentColumn);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
    if (m_pressed.row >= 0)
        startEditing(QString(), false);
}

// A drag neither selects nor moves: the current row changes only where the button went down.
void DbGrid::mouseMoveEvent(QMouseEvent*)
{ }

// The wheel moves the current row, a row a step, as the classic grid does; the rows in sight
// follow it. Turned sideways it scrolls the columns.
void DbGrid::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    event->accept();
    // A fine wheel or a touchpad sends parts of a step; they add up until they make one.
    if ((m_wheelDelta < 0) != (delta < 0))
        m_wheelDelta = 0;
    m_wheelDelta += delta;
    const int steps = m_wheelDelta / QWheelEvent::DefaultDeltasPerStep;
    if (steps == 0)
        return;
    m_wheelDelta -= steps * QWheelEvent::DefaultDeltasPerStep;
    moveBy(-steps);
    emit wheelTurned(-steps);
}

bool DbGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (!showCutOffText(static_cast<QHelpEvent*>(event)))
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

// A value too long for its column shows whole in a tooltip while the mouse rests on it.
bool DbGrid::showCutOffText(const QHelpEvent* event) const
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = visualRect(index);
    if (DbGridDelegate::fittedText(text, fontMetrics(), cell) == text)
        return false;
    // As rich text, so that a value that looks like markup shows as it is; on one line, as in the cell.
    const QString tip = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    QToolTip::showText(event->globalPos(), tip, viewport(), cell);
    return true;
}

void DbGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (m_editor)
        m_editor->setFocus();
    viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    forgetKeysIfFocusLeft();
    viewport()->update();
}

// ---- the cell editor ----

bool DbGrid::editorWanted() const
{
    if (m_readOnly || !m_model->isEditing() || m_model->currentRow() < 0)
        return false;
    const Field* field = selectedField();
    return field && !field->isBlob();
}

void DbGrid::syncEditor()
{
    if (m_committing)
        return;
    const int row = m_model->currentRow();
    if (m_editor && (row != m_editorIndex.row() || m_currentColumn != m_editorIndex.column() || !editorWanted()))
        closeCellEditor();
    if (!m_editor && !m_editorDismissed && editorWanted())
        openCellEditor();
}

void DbGrid::openCellEditor()
{
    const QModelIndex index = m_model->index(m_model->currentRow(), m_currentColumn);
    if (!index.isValid())
        return;
    // The grid opens and closes the editor itself (a "persistent" one, to the view), so that
    // it stays with the row while the row is edited.
    openPersistentEditor(index);
    QWidget* editor = indexWidget(index);
    if (!editor)
        return;
    m_editor = editor;
    m_editorIndex = index;
    editor->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->lineEdit()->installEventFilter(this);
    if (hasFocus())
        editor->setFocus();
    viewport()->update();
}

void DbGrid::closeCellEditor()
{
    if (!m_editor)
        return;
    QWidget* editor = m_editor;
    const bool hadFocus = editorHasFocus();
    m_editor = nullptr;
    if (hadFocus)
        setFocus();
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->view()->isVisible())
        combo->hidePopup();
    if (m_editorIndex.isValid())
        closePersistentEditor(m_editorIndex);
    m_editorIndex = QPersistentModelIndex();
    viewport()->update();
}

bool DbGrid::isCellEditor(const QObject* object) const
{
    // An editor, or the line inside a pick-list editor; one being closed still counts.
    const auto* widget = qobject_cast<const QWidget*>(object);
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return parent && (parent == viewport() || parent->parentWidget() == viewport());
}

bool DbGrid::editorHasFocus() const
{
    return m_editor && (m_editor->hasFocus() || m_editor->isAncestorOf(QApplication::focusWidget()));
}

bool DbGrid::commitEdit()
{
    if (!m_editor || m_committing || !DbGridDelegate::isModified(m_editor) || !m_model->isEditing())
        return true;
    const QString text = DbGridDelegate::editorText(m_editor);
    const int column = m_editorIndex.column();
    // Still marked as committing while a refusal is shown, so the focus the message box takes
    // does not commit again.
    m_committing = true;
    const bool written = runGuarded(this, [&] { m_model->setFieldText(column, text); });
    m_committing = false;
    if (written && m_editor)
        DbGridDelegate::setModified(m_editor, false);
    viewport()->update();
    return written;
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
            closeCellEditor();
        }
        return true;
    case Qt::Key_Escape:
        m_editorDismissed = true;
        closeCellEditor();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt with an arrow drops down a pick list and does nothing else: it neither moves nor posts.
        if (alt) {
            if (auto* list = qobject_cast<QComboBox*>(m_editor.data()); list && event->key() == Qt::Key_Down)
                list->showPopup();
            return true;
        }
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
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QPainter painter(m_corner);
        drawRaisedPanel(painter, m_corner->rect(), palette());
        return true;
    }
    if (!isCellEditor(watched))
        return QTableView::eventFilter(watched, event);
    const bool open = m_editor && (watched == m_editor || watched == DbGridDelegate::lineOf(m_editor));
    switch (event->type()) {
    case QEvent::KeyPress:
        notePress(static_cast<QKeyEvent*>(event));
        if (open && handleEditorKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::ShortcutOverride: {
        // Keep Escape and Enter for the cell even where the window has shortcuts for them.
        auto* key = static_cast<QKeyEvent*>(event);
        if (open && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        // A pick-list editor hears its line's keys too; the key is let go, and told, once.
        reportRelease(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        viewport()->update();
        if (event->type() == QEvent::FocusOut)
            forgetKeysIfFocusLeft();
        if (event->type() == QEvent::FocusOut && open && !m_committing) {
            // Opening the pick list or switching windows is not leaving the cell; nor is a click
            // in the grid, whose own move commits (so a refused value is reported once).
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const auto* combo = qobject_cast<QComboBox*>(m_editor.data());
            const bool leftTheCell = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
                                     && !(combo && combo->view()->isVisible()) && !editorHasFocus()
                                     && QApplication::focusWidget() != this;
            if (leftTheCell)
                commitEdit();
        }
        break;
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace korvane::ui
