#pragma once

#include "catalogue/DataSource.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace korvane::ui {

// What a data-aware control wants to hear from its data source; a null entry is not connected.
template <typename Control>
struct DataLinkSlots
{
    void (Control::*dataSetChanged)() = nullptr;
    void (Control::*layoutChanged)() = nullptr;
    void (Control::*currentChanged)() = nullptr;
    void (Control::*stateChanged)() = nullptr;
    void (Control::*rowChanged)(int) = nullptr;
    void (Control::*aboutToPost)() = nullptr;
};

// Ties a control to a data source: the old source's connections go, the new one's are made.
// Returns false when the control was tied to that source already.
template <typename Control>
bool relink(QPointer<catalogue::DataSource>& linked, QList<QMetaObject::Connection>& connections,
            catalogue::DataSource* source, Control* control, const DataLinkSlots<Control>& wanted)
{
    if (source == linked)
        return false;
    for (const auto& connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
    linked = source;
    if (!source)
        return true;
    using catalogue::DataSource;
    const auto add = [&](auto signal, auto slot) {
        if (slot)
            connections << QObject::connect(source, signal, control, slot);
    };
    add(&DataSource::dataSetChanged, wanted.dataSetChanged);
    add(&DataSource::layoutChanged, wanted.layoutChanged);
    add(&DataSource::currentChanged, wanted.currentChanged);
    add(&DataSource::stateChanged, wanted.stateChanged);
    add(&DataSource::rowChanged, wanted.rowChanged);
    add(&DataSource::aboutToPost, wanted.aboutToPost);
    return true;
}

} // namespace korvane::ui
