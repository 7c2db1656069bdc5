#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace korvane::catalogue {
class DataSource;
class Dataset;
class Field;
} // namespace korvane::catalogue

namespace korvane::ui {

// A data grid over the rows of a data source. Only the rows in sight are asked of the dataset,
// at paint time, so the size of the dataset costs nothing.
class DbGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    struct Column
    {
        QString fieldName;
        QString title;   // empty: the field name
        int width = 0;   // pixels; 0 or less: from the field's display width
        QStringList pickList;
    };

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(catalogue::DataSource* source);
    catalogue::DataSource* dataSource() const;

    // Without columns of its own the grid shows every field of the dataset.
    void setColumns(const QList<Column>& columns);
    QList<Column> columns() const { return m_columns; }
    int columnCount() const;
    Column column(int index) const;
    void setPickList(int column, const QStringList& items);
    void clearPickList(int column);

    void setTitleFont(const QFont& font);
    QFont titleFont() const { return m_titleFont; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    int currentColumn() const { return m_currentColumn; }
    void setCurrentColumn(int column);
    catalogue::Field* selectedField() const;
    catalogue::Field* fieldAt(int column) const;

    // The text a cell shows.
    QString displayText(int displayRow, int column) const;

    // Geometry in viewport coordinates; empty when the row is out of sight.
    QRect rowRect(int displayRow) const;
    QRect cellRect(int displayRow, int column) const;
    int rowHeight() const;
    int titleHeight() const;
    int firstVisibleRow() const;
    int visibleRowCount() const; // rows at least partly in sight

    // The in-place editor while it is open, otherwise nullptr.
    QWidget* cellEditor() const;
    bool isEditorOpen() const { return m_editorOpen; }
    // Writes the in-place editor's text to the field; false (after telling the user) when refused.
    bool commitEdit();

    // How many values the grid has asked of its datasets; lets tests see that painting stays lazy.
    quint64 fetchedCellCount() const { return m_fetchedCells; }

    QSize sizeHint() const override;

signals:
    void cellClicked(int column);
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Hit
    {
        int row = -1;    // display row, -1 outside the data rows
        int column = -1; // -1 in the indicator
    };

    catalogue::Dataset* dataset() const;
    QList<Column> effectiveColumns() const;
    int columnWidth(const Column& column) const;
    int columnLeft(int column) const; // content x, before horizontal scrolling
    int totalColumnsWidth() const;
    int fullyVisibleRows() const;
    Hit hitTest(const QPoint& position) const;
    QString formatValue(const catalogue::Field* field, const QVariant& value) const;

    void onDataSetChanged();
    void onLayoutChanged();
    void onCurrentChanged();
    void onRowChanged(int displayRow);
    void onStateChanged();
    void onAboutToPost();

    void markLayoutDirty(bool followCurrent);
    void syncLayout() const;
    void ensureColumnVisible(int column);

    // User actions; each returns false when it was refused or failed (the user has been told).
    bool moveToRow(int displayRow);
    bool moveBy(int rows);
    bool moveToColumn(int column);
    bool appendAtEnd();
    bool startEditing(const QString& typed, bool replaceText);
    void deleteCurrentRow();

    bool editorWanted() const;
    void syncEditor();
    void openEditor();
    void closeEditor();
    void cancelEditor();
    void placeEditor() const;
    QString editorText() const;
    void setEditorText(const QString& text);
    bool editorHasFocus() const;
    bool handleEditorKey(QKeyEvent* event);

    void paintTitles(QPainter& painter, const QList<Column>& columns, int xOffset) const;
    void paintIndicator(QPainter& painter, const QRect& rect, int displayRow, int currentRow) const;

    QPointer<catalogue::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<Column> m_columns;
    QFont m_titleFont;
    bool m_readOnly = false;
    int m_currentColumn = 0;

    mutable bool m_layoutDirty = true;
    mutable bool m_followCurrent = true;
    mutable bool m_syncing = false;
    mutable quint64 m_fetchedCells = 0;

    Hit m_pressed;

    QLineEdit* m_lineEditor = nullptr;
    QComboBox* m_comboEditor = nullptr;
    QWidget* m_activeEditor = nullptr;
    bool m_editorOpen = false;
    bool m_editorDismissed = false; // Enter or Escape closed it; it stays shut until asked for again
    bool m_editorModified = false;
    bool m_settingEditorText = false;
    bool m_committing = false;
    int m_editorRow = -1;
    int m_editorColumn = -1;
    QString m_editorOriginal;
};

} // namespace korvane::ui
