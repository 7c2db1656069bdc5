#pragma once

#include "catalogue/db/Database.h"

namespace korvane::sqlite {

// The pieces of SQL that are SQLite's own.
const db::Dialect& dialect();

} // namespace korvane::sqlite
