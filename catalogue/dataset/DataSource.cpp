#include "catalogue/dataset/DataSource.h"

#include "catalogue/dataset/Dataset.h"

#include <algorithm>

namespace korvane::dataset {

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{ }

Dataset* DataSource::dataSet() const
{
    return m_dataSet;
}

void DataSource::setDataSet(Dataset* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Controls write what they still hold into the row they were editing before they let go of it.
    if (m_dataSet && m_dataSet->isEditing())
        commitPending();
    for (auto& connection : m_connections)
        disconnect(connection);
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections[0] = connect(dataSet, &Dataset::layoutChanged, this, &DataSource::layoutChanged);
        m_connections[1] = connect(dataSet, &Dataset::rowChanged, this, &DataSource::rowChanged);
        m_connections[2] = connect(dataSet, &Dataset::currentChanged, this, &DataSource::currentChanged);
        m_connections[3] = connect(dataSet, &Dataset::stateChanged, this, &DataSource::stateChanged);
        // Whoever posts the row, the text still in a control goes with it; a refused text has
        // been shown to the user and stays in its control.
        m_connections[4] = connect(dataSet, &Dataset::aboutToPost, this, [this] { commitPending(); });
    }
    emit dataSetChanged();
}

bool DataSource::edit()
{
    if (!m_dataSet || !m_dataSet->active())
        return false;
    if (m_dataSet->isEditing())
        return true;
    if (!m_autoEdit)
        return false;
    m_dataSet->edit();
    return m_dataSet->isEditing();
}

void DataSource::addEditor(const QObject* editor, std::function<bool()> commitPending)
{
    removeEditor(editor);
    m_editors.emplace_back(editor, std::move(commitPending));
}

void DataSource::removeEditor(const QObject* editor)
{
    std::erase_if(m_editors, [editor](const auto& entry) { return entry.first == editor; });
}

bool DataSource::commitPending()
{
    // A control may leave (or a message box may let another come) while one of them writes.
    const auto editors = m_editors;
    for (const auto& entry : editors) {
        const QObject* editor = entry.first;
        const bool stillThere = std::any_of(m_editors.begin(), m_editors.end(),
            [editor](const auto& registered) { return registered.first == editor; });
        if (stillThere && !entry.second())
            return false;
    }
    return true;
}

} // namespace korvane::dataset
