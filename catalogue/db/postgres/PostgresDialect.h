#pragma once

#include "catalogue/db/Database.h"

namespace korvane::postgres {

// The pieces of SQL that are the server's own, where it differs from SQLite.
const db::Dialect& dialect();

} // namespace korvane::postgres
