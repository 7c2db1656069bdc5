#pragma once

#include "ui/DataLink.h"

#include <QPlainTextEdit>
#include <QString>

namespace korvane::dataset {
class DataSource;
class Dataset;
class Field;
} // namespace korvane::dataset

namespace korvane::ui {

// A memo bound to one field of the data source's current row. Its own read-only flag
// (QPlainTextEdit::setReadOnly) comes first; beyond it, typing is let through only when the data
// source is editing or can start an edit.
class DbMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit DbMemo(QWidget* parent = nullptr);
    ~DbMemo() override;

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const;
    void setDataField(const QString& fieldName);
    QString dataField() const { return m_fieldName; }
    dataset::Field* field() const;

    // The text is written to the field as it is typed; this is here for callers that flush
    // every bound control before a post, and reports whether the field holds the text.
    bool commitEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    dataset::Dataset* dataset() const;
    void reload();
    void onRowChanged(int displayRow);
    void onTextChanged();
    bool ensureEditing();
    bool writeField();
    // Runs a write with the echo guard up; an error is reported and gives false.
    template <typename Action> bool whileWriting(Action&& action);

    DataLink m_link;
    QString m_fieldName;
    bool m_loading = false;
    bool m_writing = false;
};

} // namespace korvane::ui
