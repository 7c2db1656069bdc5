#pragma once

#include <QStyledItemDelegate>

class QLineEdit;

namespace korvane::ui {

// Paints the grid's cells and makes its cell editors: a line sized to the column, or a drop-down
// of the column's pick list. The grid itself opens, closes and commits them.
class DbGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An editor the user has typed into keeps its text.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A cell's text as it is painted in the cell: cut with an ellipsis where it does not fit.
    static QString fittedText(const QString& text, const QFontMetrics& metrics, const QRect& cell);

    // The line an editor of this delegate types into.
    static QLineEdit* lineOf(QWidget* editor);
    static QString editorText(QWidget* editor);
    static void setEditorText(QWidget* editor, const QString& text);
    // Whether the user changed the text since it was last set.
    static bool isModified(QWidget* editor);
    static void setModified(QWidget* editor, bool modified);

protected:
    // The grid handles its editors' keys and focus; the standard handling would close them.
    bool eventFilter(QObject* object, QEvent* event) override;
};

} // namespace korvane::ui
