/*
 * Presents a dataset to item views as a flat table, reading cell text on demand. It keeps its own
 * row count and current row, which the slots bring into step with the dataset while telling the
 * views; index checks go by these copies, because the dataset may have moved on before its signal
 * arrives. Turning following off makes the slots other than reload() merely note that something
 * was missed, and turning it on again catches up. Edits go to the current record through the
 * dataset's fields.
 */
#include "ui/DataSetModel.h"

#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/Dataset.h"
#include "catalogue/dataset/Field.h"
#include "core/Error.h"

#include <QScopedValueRollback>

namespace korvane::ui {

using dataset::Dataset;
using dataset::Field;
using db::FieldKind;

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

DataSetModel::~DataSetModel() = default;

void DataSetModel::setDataSource(dataset::DataSource* source)
{
    // The slots are given in the order of DataLinkSlots' members. No commit function is passed, as
    // the model holds no text of its own. Setting the same source again returns false and spares
    // the views a reset.
    if (m_link.link(source, this,
            {&DataSetModel::reload, &DataSetModel::onLayoutChanged, &DataSetModel::onCurrentChanged,
                &DataSetModel::onStateChanged, &DataSetModel::onRowChanged}))
        reload();
}

dataset::DataSource* DataSetModel::dataSource() const
{
    return m_link.source();
}

Dataset* DataSetModel::dataset() const
{
    return m_link.dataset();
}

bool DataSetModel::isEditing() const
{
    const Dataset* data = dataset();
    return data && data->isEditing();
}

// ---- columns ----

void DataSetModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    endResetModel();
}

// The columns shown and the dataset field behind each, worked out once for every cell.
void DataSetModel::resolveColumns()
{
    Dataset* data = dataset();
    // Without columns of its own the model shows every field of the table, titled by its name.
    m_shown = m_columns;
    if (m_shown.isEmpty() && data)
        for (const auto& field : data->table().fields)
            m_shown << GridColumn {field.name, field.name, 0, {}};
    m_fieldIndex.clear();
    for (const GridColumn& column : std::as_const(m_shown)) {
        // A column without a field gets -1, which keeps this list parallel to m_shown; its cells
        // are blank and cannot be edited.
        const Field* field = data && !column.fieldName.isEmpty() ? data->findField(column.fieldName) : nullptr;
        m_fieldIndex.push_back(field ? field->index() : -1);
    }
}

GridColumn DataSetModel::column(int index) const
{
    return index >= 0 && index < m_shown.size() ? m_shown[index] : GridColumn {};
}

void DataSetModel::setPickList(int column, const QStringList& items)
{
    // Checked against the columns that were set, so generated ones take no pick list. When any are
    // set, m_shown is a copy of them and the same index fits both.
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].pickList = items;
    m_shown[column].pickList = items;
}

Field* DataSetModel::fieldAt(int column) const
{
    Dataset* data = dataset();
    if (!data || column < 0 || column >= int(m_fieldIndex.size()))
        return nullptr;
    // Checked again, since the index was worked out earlier and the dataset's fields may have
    // changed since.
    const int index = m_fieldIndex[std::size_t(column)];
    return index >= 0 && index < data->fieldCount() ? &data->fields(index) : nullptr;
}

// ---- values ----

QString DataSetModel::displayText(int row, int column) const
{
    Dataset* data = dataset();
    Field* field = fieldAt(column);
    if (!data || !field || row < 0 || row >= m_rowCount)
        return {};
    // Counts only reads that get as far as the dataset, not cells answered as blank above.
    ++m_fetchedCells;
    return cellText(*field, row);
}

QString DataSetModel::cellText(Field& field, int row) const
{
    switch (field.kind()) {
    case FieldKind::Blob:
    case FieldKind::Memo:
        return contentMark(field, row);
    case FieldKind::DateTime:
        return dataset()->displayValue(row, field.index()).toString().replace(QLatin1Char('T'), QLatin1Char(' '));
    case FieldKind::WideString:
        // Listed in place of a default, so that the compiler can warn when a new kind has no case.
        break;
    }
    return dataset()->displayValue(row, field.index()).toString();
}

// A memo or blob cell says only whether the column holds anything, in capitals when it does.
QString DataSetModel::contentMark(Field& field, int row) const
{
    const QVariant value = dataset()->displayValue(row, field.index());
    // A blob's display value is the size of its content, never the content itself.
    if (field.kind() == FieldKind::Blob)
        return value.toLongLong() > 0 ? QStringLiteral("(BLOB)") : QStringLiteral("(blob)");
    return value.isNull() || value.toString().isEmpty() ? QStringLiteral("(memo)") : QStringLiteral("(MEMO)");
}

void DataSetModel::setFieldText(int column, const QString& text)
{
    // Empty text is stored as null. An Error from the field passes through to the caller;
    // setData() turns it into a refusal.
    if (Field* field = fieldAt(column))
        field->setValue(text.isEmpty() ? QVariant() : QVariant(text));
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !holds(index))
        return {};
    try {
        return displayText(index.row(), index.column());
    } catch (const Error&) {
        // A row the engine cannot read shows blank; a message from inside a paint would repaint forever.
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return {};
        const GridColumn c = column(section);
        return c.title.isEmpty() ? c.fieldName : c.title;
    }
    if (role != RowMarkRole || section < 0 || section >= m_rowCount)
        return {};
    if (section != m_currentRow)
        return int(RowMark::None);
    const Dataset* data = dataset();
    // A dataset that has gone counts as Inactive, which gives the plain Current mark.
    const Dataset::State state = data ? data->state() : Dataset::State::Inactive;
    return int(state == Dataset::State::Insert ? RowMark::Inserting
               : state == Dataset::State::Edit ? RowMark::Editing
                                               : RowMark::Current);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!holds(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Field* field = fieldAt(index.column());
    if (field && !field->isBlob())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // setFieldText() takes no row and writes to the current record, so an edit meant for another
    // row would land in the wrong one.
    if (role != Qt::EditRole || !holds(index) || index.row() != m_currentRow || !isEditing()
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        setFieldText(index.column(), value.toString());
    } catch (const Error&) {
        return false;
    }
    return true;
}

bool DataSetModel::holds(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rowCount && index.column() < columnCount();
}

// ---- following the data source ----

int DataSetModel::datasetRowCount() const
{
    const Dataset* data = dataset();
    return data ? data->displayRowCount() : 0;
}

int DataSetModel::datasetCurrentRow() const
{
    const Dataset* data = dataset();
    const int row = data ? data->currentDisplayRow() : -1;
    // During an insert the dataset may already be on row 3 while the model still has 3 rows, 0 to
    // 2; that gives -1 until the layout change is taken in. Callers must therefore update
    // m_rowCount first.
    return row < m_rowCount ? row : -1;
}

void DataSetModel::setFollowing(bool following)
{
    m_following = following;
    // With nothing missed, no signals are sent; the flag is cleared before catching up.
    if (!following || !std::exchange(m_behind, false))
        return;
    // The rows come first, because onCurrentChanged() checks the current row against their number.
    onLayoutChanged();
    onStateChanged();
    onCurrentChanged();
}

bool DataSetModel::fallsBehind()
{
    if (m_following)
        return false;
    // One flag stands for any number of missed signals, so catching up treats every row as
    // changed.
    m_behind = true;
    return true;
}

void DataSetModel::reload()
{
    // Not held back while following is off: a changed data set is taken in at once.
    beginResetModel();
    m_rowCount = datasetRowCount();
    resolveColumns();
    m_currentRow = datasetCurrentRow();
    endResetModel();
}

// The dataset says that rows came, went or were read again, not which. Its rows have no
// identity here beyond their place, so a new number of rows is told as rows added or taken at
// the end, and every row as changed; the views keep their sections for the rows that stay.
void DataSetModel::onLayoutChanged()
{
    if (fallsBehind())
        return;
    const int rows = datasetRowCount();
    if (rows != m_rowCount) {
        // True while the views react to the rows coming or going, and restored on leaving this
        // block.
        const QScopedValueRollback<bool> changing(m_changingRows, true);
        if (rows < m_rowCount) {
            // From 5 rows to 3 this removes 3 to 4; from 3 to 5 the other branch inserts 3 to 4.
            beginRemoveRows({}, rows, m_rowCount - 1);
            m_rowCount = rows;
            // Cleared before the views are told, so that no mark points past the end;
            // onCurrentChanged() sets the row anew.
            if (m_currentRow >= rows)
                m_currentRow = -1;
            endRemoveRows();
        } else {
            beginInsertRows({}, m_rowCount, rows - 1);
            m_rowCount = rows;
            endInsertRows();
        }
    }
    if (m_rowCount > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void DataSetModel::onRowChanged(int row)
{
    if (fallsBehind())
        return;
    if (row >= 0 && row < m_rowCount && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void DataSetModel::markRow(int row)
{
    // Callers may pass -1 for no current row, or a row that has since been removed.
    if (row >= 0 && row < m_rowCount)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DataSetModel::onStateChanged()
{
    if (fallsBehind())
        return;
    markRow(m_currentRow);
    emit editStateChanged();
}

void DataSetModel::onCurrentChanged()
{
    if (fallsBehind())
        return;
    const int previous = std::exchange(m_currentRow, datasetCurrentRow());
    if (previous != m_currentRow) {
        markRow(previous);
        markRow(m_currentRow);
    }
    // Sent even when the number is the same, since after a deletion another record can stand in
    // that place.
    emit currentRowChanged(m_currentRow);
}

} // namespace korvane::ui
