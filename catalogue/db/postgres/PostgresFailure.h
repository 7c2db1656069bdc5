#pragma once

#include <QString>

struct pg_conn;
struct pg_result;

// What the server's answers mean when they are failures, in the program's words.
namespace korvane::postgres {

// Neither a command's nor a query's success; no result at all (a broken connection) is a failure too.
bool failed(const pg_result* result);
// The server's own message without its "ERROR:" and the lines after the first.
QString engineText(const char* message);
// The failure a result of the connection stands for (null: none came), naming the catalogue as
// where does; gaveUpWaiting: the statement was cancelled here, once its wait for another
// program's lock had lasted the limit. The result stays its owner's.
[[noreturn]] void throwFailure(pg_conn* connection, const QString& where, bool gaveUpWaiting, const pg_result* result);

} // namespace korvane::postgres
