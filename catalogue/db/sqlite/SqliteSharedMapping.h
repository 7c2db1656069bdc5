#pragma once

// SQLite maps a file once for every connection that asks (PRAGMA mmap_size), so several readers of
// one catalogue would each hold a mapping of it, and the process would be charged the file's pages
// once for each of them. Connections opened through this layer share one read-only mapping of a
// catalogue file instead; everything else goes to SQLite's own layer for the platform unchanged.
// Nothing is mapped for a connection until it asks for a mapping size.
namespace korvane::sqlite {

// The name to give sqlite3_open_v2 for the layer; registered on first use.
const char* sharedMappingLayer();

} // namespace korvane::sqlite
