#pragma once

#include "app/MainForm.h"

#include <QCoreApplication>
#include <QTest>

namespace korvane::bench {

// The window shown as a user first sees it, its counters filled; false when it cannot be.
inline bool showWindow(app::TMainForm& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace korvane::bench
