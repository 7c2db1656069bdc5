#pragma once

#include "maintenance/exchange/RecordsetWriter.h"

#include <QSaveFile>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace korvane::testing {

// An exchange file of generated component rows, written by the program's own writer.
inline void writeComponentFile(
    const QString& path, int rows, const std::function<std::vector<exchange::Value>(int)>& row)
{
    QSaveFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    exchange::RecordsetWriter writer(out, exchange::componentColumns());
    for (int i = 0; i < rows; ++i)
        writer.writeRow(row(i));
    writer.finish();
    ASSERT_TRUE(out.commit());
}

} // namespace korvane::testing
