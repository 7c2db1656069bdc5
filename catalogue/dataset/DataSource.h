#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace korvane::dataset {

class Dataset;

// What a data-aware control shows: one dataset, switched at will, and whether typing into a
// bound control starts an edit by itself.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr);

    Dataset* dataSet() const;
    void setDataSet(Dataset* dataSet);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Called by a control about to change a value: starts an edit when AutoEdit allows it.
    // Returns whether the dataset is now in an editing state.
    bool edit();

    // A control that can hold text not yet in its field (a cell being typed into) registers
    // here with what writes that text. Before the row is posted, and before another dataset is
    // shown, the data source has each write it.
    void addEditor(const QObject* editor, std::function<bool()> commitPending);
    void removeEditor(const QObject* editor);
    // Has the registered controls write what they hold; false as soon as one refuses (that
    // control has told the user why).
    bool commitPending();

signals:
    void dataSetChanged(); // another dataset, or the same re-read: controls reload everything
    void layoutChanged(); // rows came, went or were re-read
    void rowChanged(int displayRow);
    void currentChanged();
    void stateChanged();

private:
    QPointer<Dataset> m_dataSet;
    bool m_autoEdit = true;
    QMetaObject::Connection m_connections[5];
    std::vector<std::pair<const QObject*, std::function<bool()>>> m_editors;
};

} // namespace korvane::dataset
