#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace korvane::app {

// The version block the build embeds in the executable (section ".korvane_version"): a magic
// "KVI1", then entries of a 16-bit key length, a 16-bit value length, the key, the value. Keys are
// paths such as "\StringFileInfo\080403A8\FileVersion"; "\VarFileInfo\Translation" holds the
// language in the low and the code page in the high half of a 32-bit little-endian entry.
namespace versioninfo {

constexpr const char* sectionName = ".korvane_version";

// 0 when the file has no block or cannot be read.
std::size_t size(const QString& executable);
bool read(const QString& executable, QByteArray& block);
// The value stored under the key, or false when there is none.
bool query(const QByteArray& block, const QString& key, QByteArray& value);
// The FileVersion stored under the block's own translation, as the window's status bar shows it;
// empty when the file has no block or the block holds none.
QString fileVersion(const QString& executable);

} // namespace versioninfo
} // namespace korvane::app
