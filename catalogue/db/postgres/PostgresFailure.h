#pragma once

#include <QString>

struct pg_result;

// What the server's answers mean when they are failures, in the program's words.
namespace korvane::postgres {

class Connection;

// Neither a command's nor a query's success; no result at all (a broken connection) is a failure too.
bool failed(const pg_result* result);
// The server's own message without its "ERROR:" and the lines after the first.
QString engineText(const char* message);
// The failure a result stands for (null: none came), naming the catalogue. The result stays its
// owner's.
[[noreturn]] void throwFailure(const Connection& connection, const pg_result* result);

} // namespace korvane::postgres
