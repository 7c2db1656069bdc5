#include "ui/DbMemo.h"

#include "catalogue/dataset/DataSource.h"
#include "catalogue/dataset/Dataset.h"
#include "catalogue/dataset/Field.h"
#include "core/Error.h"
#include "ui/DataLink.h"
#include "ui/ErrorReport.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScopedValueRollback>

namespace korvane::ui {

using dataset::Dataset;
using dataset::Field;

namespace {

bool changesText(const QKeyEvent* event, bool tabChangesFocus)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    for (QKeySequence::StandardKey key : editing)
        if (event->matches(key))
            return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return !tabChangesFocus;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

DbMemo::DbMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on, as in every other control of the window; a description has no use for tabs.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::onTextChanged);
}

DbMemo::~DbMemo() = default;

void DbMemo::setDataSource(dataset::DataSource* source)
{
    if (m_link.link(source, this,
            {&DbMemo::reload, &DbMemo::reload, &DbMemo::reload, &DbMemo::reload, &DbMemo::onRowChanged},
            [this] { return commitEdit(); }))
        reload();
}

dataset::DataSource* DbMemo::dataSource() const
{
    return m_link.source();
}

void DbMemo::setDataField(const QString& fieldName)
{
    m_fieldName = fieldName;
    reload();
}

Dataset* DbMemo::dataset() const
{
    return m_link.dataset();
}

Field* DbMemo::field() const
{
    Dataset* data = dataset();
    return data && !m_fieldName.isEmpty() ? data->findField(m_fieldName) : nullptr;
}

void DbMemo::reload()
{
    if (m_writing)
        return;
    QString text;
    if (Field* f = field()) {
        try {
            text = f->asString();
        } catch (const Error&) {
            // A row the engine cannot read shows as empty, as in the grid.
        }
    }
    if (text == toPlainText())
        return;
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

void DbMemo::onRowChanged(int displayRow)
{
    Dataset* data = dataset();
    if (data && displayRow == data->currentDisplayRow())
        reload();
}

bool DbMemo::ensureEditing()
{
    Dataset* data = dataset();
    dataset::DataSource* source = dataSource();
    if (!source || !data || !field())
        return false;
    if (data->isEditing())
        return true;
    bool editing = false;
    // The edit re-reads the row; the text on screen is already that row's, or newer.
    return whileWriting([&] { editing = source->edit(); }) && editing;
}

template <typename Action> bool DbMemo::whileWriting(Action&& action)
{
    // The echo guard is down again before a refusal is reported: the message box's focus
    // changes must not write.
    return runGuarded(this, [&] {
        const QScopedValueRollback<bool> writing(m_writing, true);
        action();
    });
}

bool DbMemo::writeField()
{
    Field* f = field();
    if (!f)
        return false;
    const QString text = toPlainText();
    return whileWriting([&] { f->setValue(text.isEmpty() ? QVariant() : QVariant(text)); });
}

void DbMemo::onTextChanged()
{
    if (m_loading || m_writing)
        return;
    // Keys are checked before they reach the text; this catches the rest (a context menu's cut
    // or delete, a drop), putting the field's text back when no edit can start.
    if (!ensureEditing()) {
        m_loading = true;
        Field* f = field();
        setPlainText(f ? f->asString() : QString());
        m_loading = false;
        return;
    }
    writeField();
}

bool DbMemo::commitEdit()
{
    Dataset* data = dataset();
    Field* f = field();
    if (!data || !f || !data->isEditing() || f->asString() == toPlainText())
        return true;
    return writeField();
}

void DbMemo::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && changesText(event, tabChangesFocus()) && !ensureEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (!isReadOnly() && !(event->commitString().isEmpty() && event->preeditString().isEmpty()) && !ensureEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void DbMemo::insertFromMimeData(const QMimeData* source)
{
    if (!ensureEditing())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void DbMemo::focusOutEvent(QFocusEvent* event)
{
    commitEdit();
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace korvane::ui
