#include "ui/DbGridDelegate.h"

#include "catalogue/dataset/Field.h"
#include "ui/CharacterLimit.h"
#include "ui/DataSetModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

namespace korvane::ui {

using dataset::Field;
using db::FieldKind;

namespace {

// Mixes each channel on its own: t of 0 gives a, 1 gives b. With t at 0.18, a channel of 1.0 mixed
// with 0.5 becomes 0.91. Alpha is not carried over, so the result is opaque.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
        float(a.blueF() * (1 - t) + b.blueF() * t));
}

// However narrow the column, the drop-down list is wide enough for its longest name.
void fitListToNames(QComboBox& combo)
{
    QAbstractItemView* list = combo.view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    // A scroll bar takes room from the names only when the list is longer than it can show at
    // once.
    if (combo.count() > combo.maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(width);
}

// A cell 100 pixels wide leaves 95 for text. Eliding and drawing both use this rectangle, so the
// cut matches the space drawn into.
QRect textArea(const QRect& cell)
{
    return cell.adjusted(2, 0, -3, -1);
}

} // namespace

QString DbGridDelegate::fittedText(const QString& text, const QFontMetrics& metrics, const QRect& cell)
{
    return metrics.elidedText(text, Qt::ElideRight, textArea(cell).width());
}

void DbGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DataSetModel*>(index.model());
    const QPalette& palette = option.palette;
    const QRect cell = option.rect;
    const bool focusCell = option.state & QStyle::State_HasFocus;
    QColor fill = palette.color(QPalette::Base);
    QColor ink = palette.color(QPalette::Text);
    if (focusCell) {
        fill = palette.color(QPalette::Highlight);
        ink = palette.color(QPalette::HighlightedText);
    } else if (model && index.row() == model->currentRow()) {
        // The tint needs a DataSetModel to name the current row; over another model the cast gives
        // null and the cell keeps its plain fill.
        fill = blend(fill, palette.color(QPalette::Highlight), 0.18);
    }
    painter->fillRect(cell, fill);
    painter->setPen(ink);
    painter->drawText(textArea(cell), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        fittedText(index.data(Qt::DisplayRole).toString(), option.fontMetrics, cell));
    // The lines right of and below the cell, as one-pixel fills: the painter's quickest path.
    const QColor lines = palette.color(QPalette::Mid);
    painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), lines);
    // One pixel narrower, because the line on the right already covers the corner.
    painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width() - 1, 1), lines);
    if (focusCell) {
        painter->setPen(QPen(palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's size, hence 2 off: in a 100
        // by 20 cell it covers columns 0 to 98 and rows 0 to 18, inside the grid lines.
        painter->drawRect(cell.adjusted(0, 0, -2, -2));
    }
}

QWidget* DbGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DataSetModel*>(index.model());
    const Field* field = model ? model->fieldAt(index.column()) : nullptr;
    const int limit = field && field->kind() == FieldKind::WideString ? field->size() : 0;
    const QStringList pickList = model ? model->column(index.column()).pickList : QStringList();
    if (pickList.isEmpty()) {
        auto* line = new QLineEdit(parent);
        line->setObjectName(QStringLiteral("cellLineEditor"));
        line->setFrame(false);
        CharacterLimit::apply(*line, limit);
        return line;
    }
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("cellPickListEditor"));
    // Must precede the calls on the line edit below: a combo box has none until it is editable.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFrame(false);
    combo->setCompleter(nullptr);
    CharacterLimit::apply(*combo->lineEdit(), limit);
    // Filling an empty combo box selects its first name, which shows until setEditorData puts in
    // the cell's own value.
    combo->addItems(pickList);
    fitListToNames(*combo);
    // A name taken from the list is the user's change as much as a typed one.
    connect(combo, &QComboBox::activated, combo, [combo] { combo->lineEdit()->setModified(true); });
    return combo;
}

void DbGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (!isModified(editor))
        setEditorText(editor, index.data(Qt::EditRole).toString());
}

void DbGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, editorText(editor), Qt::EditRole);
}

void DbGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Leaves the cell's right and bottom grid lines uncovered.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

bool DbGridDelegate::eventFilter(QObject*, QEvent*)
{
    return false;
}

QLineEdit* DbGridDelegate::lineOf(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->lineEdit();
    // Null for any other widget, and the helpers below then do nothing or return an empty result.
    return qobject_cast<QLineEdit*>(editor);
}

QString DbGridDelegate::editorText(QWidget* editor)
{
    const QLineEdit* line = lineOf(editor);
    return line ? line->text() : QString();
}

void DbGridDelegate::setEditorText(QWidget* editor, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setEditText(text);
    else if (QLineEdit* line = lineOf(editor))
        line->setText(text);
    // With everything selected, the first character typed replaces the old value.
    if (QLineEdit* line = lineOf(editor))
        line->selectAll();
}

bool DbGridDelegate::isModified(QWidget* editor)
{
    const QLineEdit* line = lineOf(editor);
    return line && line->isModified();
}

void DbGridDelegate::setModified(QWidget* editor, bool modified)
{
    if (QLineEdit* line = lineOf(editor))
        line->setModified(modified);
}

} // namespace korvane::ui
