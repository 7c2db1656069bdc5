#pragma once

#include "ui/DataLink.h"
#include "ui/DataSetModel.h"

#include <QFont>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <optional>

class QAbstractButton;
class QHelpEvent;

namespace korvane::ui {

class DbGridDelegate;
class DbGridHeader;

// A data grid over the rows of a data source. Its current cell is the dataset's current row in
// the grid's current column; while the row is edited the cell's editor stays open. Leaving a row
// posts it, as every move of the dataset does.
class DbGrid : public QTableView
{
    Q_OBJECT

public:
    using Column = GridColumn;

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const;
    DataSetModel* dataModel() const { return m_model; }

    // Without columns of its own the grid shows every field of the dataset.
    void setColumns(const QList<Column>& columns);
    QList<Column> columns() const { return m_model->columns(); }
    int columnCount() const { return m_model->columnCount(); }
    Column column(int index) const { return m_model->column(index); }
    void setPickList(int column, const QStringList& items);
    void clearPickList(int column);

    void setTitleFont(const QFont& font);
    QFont titleFont() const; // as shown, at the grid's zoom

    // The text at a percentage of its size: the cells' and the titles' fonts, the rows' height and
    // the widths of the columns with them (a width the user dragged stays as dragged).
    void setZoom(int percent);
    int zoom() const { return m_zoom; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    int currentColumn() const { return m_currentColumn; }
    void setCurrentColumn(int column);
    dataset::Field* selectedField() const;
    // Makes the current row's first cell that takes text current and gives the grid the focus.
    void focusFirstEditableCell();
    dataset::Field* fieldAt(int column) const { return m_model->fieldAt(column); }

    // The text a cell shows.
    QString displayText(int displayRow, int column) const { return m_model->displayText(displayRow, column); }

    // Geometry in viewport coordinates; empty when the row is out of sight. These and the rows in
    // sight lay out first what is pending, so that they answer for the grid as it will show.
    QRect rowRect(int displayRow);
    QRect cellRect(int displayRow, int column);
    using QTableView::rowHeight;
    int rowHeight() const;
    int titleHeight() const;
    int firstVisibleRow();
    int visibleRowCount(); // rows at least partly in sight

    // The cell's editor while it is open, otherwise nullptr.
    QWidget* cellEditor() const { return m_editor; }
    bool isEditorOpen() const { return m_editor != nullptr; }
    // Writes the editor's text to the field; false (after telling the user) when refused.
    bool commitEdit();

    // How many values the grid has asked of its datasets; lets tests see that painting stays lazy.
    quint64 fetchedCellCount() const { return m_model->fetchedCellCount(); }

    QSize sizeHint() const override;

signals:
    void cellClicked(int column);
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);
    // The wheel moved the current row by this many rows (up is negative), or tried to at either end.
    void wheelTurned(int rows);
    // The vertical scroll bar was used: it moved the current row with it (or tried to).
    void scrollBarMoved();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    dataset::Dataset* dataset() const { return m_model->dataset(); }
    int widthOf(const Column& column) const;
    void applySizes();
    int fullyVisibleRows() const;
    void layOutNow();

    void onModelAboutToBeReset();
    void onModelReset();
    void onCurrentRowChanged();
    void onEditStateChanged();

    void syncCurrent();
    void ensureRowVisible(int row);
    void ensureColumnVisible(int column);

    // User actions; each returns false when it was refused or failed (the user has been told).
    bool moveToRow(int displayRow);
    bool moveBy(int rows);
    bool moveToColumn(int column);
    bool appendAtEnd();
    void followScrollBar(int action);
    bool startEditing(const QString& typed, bool replaceText);
    void leaveGrid(bool forward);
    void deleteCurrentRow();
    bool copyToClipboard(const QKeyEvent* event) const;
    bool showCutOffText(const QHelpEvent* event) const;

    bool editorWanted() const;
    void syncEditor();
    void openCellEditor();
    void closeCellEditor();
    bool isCellEditor(const QObject* object) const;
    bool editorHasFocus() const;
    bool handleEditorKey(QKeyEvent* event);
    void notePress(const QKeyEvent* event);
    void reportRelease(const QKeyEvent* event);
    void forgetKeysIfFocusLeft();

    DataSetModel* m_model = nullptr;
    DbGridDelegate* m_delegate = nullptr;
    QAbstractButton* m_corner = nullptr;
    DataLink m_link;
    bool m_readOnly = false;
    int m_zoom = 100; // per cent
    std::optional<QFont> m_normalFont; // the cells' font at the normal size, once the zoom changed
    std::optional<QFont> m_normalTitleFont;
    int m_currentColumn = 0;
    bool m_syncingCurrent = false;
    bool m_followPending = false;

    struct Press
    {
        int row = -1;
        int column = -1;
    };
    Press m_pressed;

    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_editorDismissed = false; // Enter or Escape closed it; it stays shut until asked for again
    bool m_committing = false;
    QSet<int> m_keysDown; // pressed here (or in the editor) and not yet let go
    int m_wheelDelta = 0; // turned but not yet a whole step
};

} // namespace korvane::ui
