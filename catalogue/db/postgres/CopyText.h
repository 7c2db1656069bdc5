#pragma once

#include <QByteArray>

namespace korvane::postgres {

// Appends the bytes as a value in COPY's text format: a backslash, tab, LF or CR as its escape,
// every other byte as it is.
void appendCopyEscaped(QByteArray& out, const char* text, qsizetype length);

} // namespace korvane::postgres
