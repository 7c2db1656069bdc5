#include "catalogue/SqliteLike.h"

#include "catalogue/LikeMatcher.h"

#include <new>
#include <sqlite3.h>
#include <string_view>

namespace korvane::sqlite {

namespace {

// A value's text, a blob's bytes taken as UTF-8; no data() when memory ran out.
std::string_view textOf(sqlite3_value* value)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const auto length = std::size_t(sqlite3_value_bytes(value));
    if (!bytes)
        return length == 0 ? std::string_view("") : std::string_view();
    return std::string_view(bytes, length);
}

// x LIKE y calls like(y, x): the pattern first. Null either side gives null, as the engine's.
void like(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL)
        return;
    // The pattern is made a matcher once for all the rows of a statement, while it stays the same.
    auto* matcher = static_cast<const catalogue::LikeMatcher*>(sqlite3_get_auxdata(context, 0));
    if (!matcher) {
        const std::string_view pattern = textOf(arguments[0]);
        if (!pattern.data()) {
            sqlite3_result_error_nomem(context);
            return;
        }
        try {
            sqlite3_set_auxdata(context, 0, new catalogue::LikeMatcher(pattern),
                [](void* made) { delete static_cast<catalogue::LikeMatcher*>(made); });
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
            return;
        }
        // Without memory to keep it the engine has deleted it already.
        matcher = static_cast<const catalogue::LikeMatcher*>(sqlite3_get_auxdata(context, 0));
        if (!matcher) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    const std::string_view text = textOf(arguments[1]);
    if (!text.data()) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context, matcher->matches(text) ? 1 : 0);
}

} // namespace

void useProgramsLike(sqlite3* db)
{
    sqlite3_create_function_v2(
        db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, like, nullptr, nullptr, nullptr);
}

} // namespace korvane::sqlite
