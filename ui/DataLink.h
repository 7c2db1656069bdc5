#pragma once

#include "catalogue/dataset/DataSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace korvane::ui {

// What a data-aware control wants to hear from its data source; a null entry is not connected.
template <typename Control> struct DataLinkSlots
{
    void (Control::*dataSetChanged)() = nullptr;
    void (Control::*layoutChanged)() = nullptr;
    void (Control::*currentChanged)() = nullptr;
    void (Control::*stateChanged)() = nullptr;
    void (Control::*rowChanged)(int) = nullptr;
};

// A data-aware control's tie to its data source: the source, the connections to its signals,
// and for a control that can hold text of its own, its place among the source's editors.
class DataLink
{
public:
    DataLink() = default;
    ~DataLink() { unlink(); }
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    dataset::DataSource* source() const { return m_source; }
    dataset::Dataset* dataset() const { return m_source ? m_source->dataSet() : nullptr; }

    // Ties the control to a data source; the old source's connections and registration go.
    // commitPending, when given, is how the source has the control write what it still holds.
    // Returns false when the control was tied to that source already.
    template <typename Control>
    bool link(dataset::DataSource* source, Control* control, const DataLinkSlots<Control>& wanted,
        const std::function<bool()>& commitPending = {})
    {
        if (source == m_source)
            return false;
        unlink();
        m_source = source;
        if (!source)
            return true;
        using dataset::DataSource;
        const auto add = [&](auto signal, auto slot) {
            if (slot)
                m_connections << QObject::connect(source, signal, control, slot);
        };
        add(&DataSource::dataSetChanged, wanted.dataSetChanged);
        add(&DataSource::layoutChanged, wanted.layoutChanged);
        add(&DataSource::currentChanged, wanted.currentChanged);
        add(&DataSource::stateChanged, wanted.stateChanged);
        add(&DataSource::rowChanged, wanted.rowChanged);
        if (commitPending) {
            m_editor = control;
            source->addEditor(control, commitPending);
        }
        return true;
    }

private:
    void unlink()
    {
        for (const auto& connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
        if (m_source && m_editor)
            m_source->removeEditor(m_editor);
        m_editor = nullptr;
        m_source = nullptr;
    }

    QPointer<dataset::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    const QObject* m_editor = nullptr;
};

} // namespace korvane::ui
