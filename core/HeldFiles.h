#pragma once

#include <optional>
#include <sys/types.h>
#include <utility>

// Closing any descriptor of a file drops every POSIX lock the process holds on it, those SQLite
// holds for its connections through descriptors of its own too. The catalogue files this
// process's connections have open are noted here as they open and close; a descriptor the program
// opened itself on one of them, or on the -shm file beside one, is closed only once no connection
// has that catalogue open any more.
namespace korvane {

// A file as the system knows it, whatever the name it was reached by: its device and inode.
using FileKey = std::pair<dev_t, ino_t>;

// For the layer connections open their files through: a catalogue file a connection has just
// opened, by the name it opened it by, before the connection can lock it.
std::optional<FileKey> noteCatalogueOpened(const char* path) noexcept;
// The same file closed by its connection, whose locks are gone with it.
void noteCatalogueClosed(const FileKey& file) noexcept;

// Closes a descriptor the program opened itself, at once unless it is one of a catalogue file a
// connection of the process has open, or of the -shm file beside one: then once none has.
void closeKeepingLocks(int descriptor) noexcept;

} // namespace korvane
