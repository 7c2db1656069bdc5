#pragma once

#include <QObject>
#include <QPointer>

namespace korvane::catalogue {

class Dataset;

// What a data-aware control shows: one dataset, switched at will, and whether typing into a
// bound control starts an edit by itself.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr);

    Dataset* dataSet() const { return m_dataSet; }
    void setDataSet(Dataset* dataSet);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Called by a control about to change a value: starts an edit when AutoEdit allows it.
    // Returns whether the dataset is now in an editing state.
    bool edit();

signals:
    void aboutToPost();      // the dataset is about to post its row: write what a control still holds
    void dataSetChanged();   // another dataset, or the same re-read: controls reload everything
    void layoutChanged();    // rows came, went or were re-read
    void rowChanged(int displayRow);
    void currentChanged();
    void stateChanged();

private:
    QPointer<Dataset> m_dataSet;
    bool m_autoEdit = true;
    QMetaObject::Connection m_connections[5];
};

} // namespace korvane::catalogue
