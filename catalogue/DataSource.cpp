/*
 * Stands between bound controls and a dataset: it passes the dataset's five signals on as its own,
 * so controls connect once and stay connected when setDataSet() swaps the dataset behind them.
 */
#include "catalogue/DataSource.h"

#include "catalogue/Dataset.h"

namespace korvane::catalogue {

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

void DataSource::setDataSet(Dataset* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Controls write what they still hold into the row they were editing before they let go of it.
    if (m_dataSet && m_dataSet->isEditing())
        emit aboutToPost();
    for (auto& connection : m_connections)
        disconnect(connection);
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections[0] = connect(dataSet, &Dataset::layoutChanged, this, &DataSource::layoutChanged);
        m_connections[1] = connect(dataSet, &Dataset::rowChanged, this, &DataSource::rowChanged);
        m_connections[2] = connect(dataSet, &Dataset::currentChanged, this, &DataSource::currentChanged);
        m_connections[3] = connect(dataSet, &Dataset::stateChanged, this, &DataSource::stateChanged);
        m_connections[4] = connect(dataSet, &Dataset::aboutToPost, this, &DataSource::aboutToPost);
    }
    emit dataSetChanged();
}

bool DataSource::edit()
{
    if (!m_dataSet || !m_dataSet->active())
        return false;
    if (m_dataSet->isEditing())
        return true;
    // An edit already under way counts even without AutoEdit; only starting a new one needs it.
    if (!m_autoEdit)
        return false;
    m_dataSet->edit();
    // The state is asked for again: on an empty dataset edit() starts an insert, which counts as
    // editing too.
    return m_dataSet->isEditing();
}

} // namespace korvane::catalogue
