#pragma once

#include "ui/DataLink.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::dataset {
class DataSource;
class Dataset;
class Field;
} // namespace korvane::dataset

namespace korvane::ui {

// One column of a grid: the field it shows, its title, its width and the names it offers.
struct GridColumn
{
    QString fieldName;
    QString title; // empty: the field name
    int width = 0; // pixels; 0 or less: from the field's display width
    QStringList pickList;
};

// The rows of whatever dataset a data source shows, as a table. A row's values are asked of the
// dataset only when a view asks for that row, so the number of rows costs nothing here.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // What the row indicator shows for a row (vertical header data under RowMarkRole).
    enum class RowMark { None, Current, Editing, Inserting };
    static constexpr int RowMarkRole = Qt::UserRole + 1;

    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const;
    dataset::Dataset* dataset() const;

    // While not following, as while no view of it is in sight, the model only notes that rows
    // changed, and catches up when it follows again: a long command that changes many rows then
    // costs the views nothing. Another dataset is always taken at once.
    void setFollowing(bool following);

    // Without columns of its own the model shows every field of the dataset.
    void setColumns(const QList<GridColumn>& columns);
    QList<GridColumn> columns() const { return m_columns; }
    GridColumn column(int index) const;
    void setPickList(int column, const QStringList& items);
    dataset::Field* fieldAt(int column) const;

    // The dataset's current row as the model last heard of it; -1 for none.
    int currentRow() const { return m_currentRow; }
    // True while rows are being added or taken: what the views do meanwhile is not a move.
    bool isChangingRows() const { return m_changingRows; }
    bool isEditing() const;

    // The text a cell shows.
    QString displayText(int row, int column) const;
    // Writes a cell's text into the field of the row being edited; throws korvane::Error when
    // the field refuses it.
    void setFieldText(int column, const QString& text);

    // How many values the model has asked of its datasets; lets tests see that it stays lazy.
    quint64 fetchedCellCount() const { return m_fetchedCells; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);
    void editStateChanged();

private:
    void resolveColumns();
    bool holds(const QModelIndex& index) const;
    int datasetRowCount() const;
    int datasetCurrentRow() const;
    QString cellText(dataset::Field& field, int row) const;
    QString contentMark(dataset::Field& field, int row) const;
    void markRow(int row);
    bool fallsBehind();

    void reload();
    void onLayoutChanged();
    void onRowChanged(int row);
    void onStateChanged();
    void onCurrentChanged();

    DataLink m_link;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_shown;
    std::vector<int> m_fieldIndex; // per shown column, the dataset field's position or -1
    // What the views were last told; the dataset may be ahead while its controls are held back.
    int m_rowCount = 0;
    int m_currentRow = -1;
    bool m_changingRows = false;
    bool m_following = true;
    bool m_behind = false;
    mutable quint64 m_fetchedCells = 0;
};

} // namespace korvane::ui
