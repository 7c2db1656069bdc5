#pragma once

#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/MisreadReading.h"
#include "catalogue/search/ReadingMatcher.h"

#include <QString>
#include <string_view>

namespace korvane::search {

// The groups a misread search lists its rows in, in this order.
enum class MatchGroup { Exact, Similar, Rotated, None };

// The group's name as a listing shows it: "exact", "similar" or "rotated"; empty for None.
QString matchGroupName(MatchGroup group);

// Which group a key falls in for a search text: exact when the plain search finds it (LIKE
// '%' + text + '%', decided by the plain search's own matcher), else similar when the similar
// reading does (option similar), else rotated when the rotated reading does (option rotated),
// else none. With both options the rotated reading takes look-alikes too (rotatedReading says
// how). A null key is in no group; the caller leaves it out as the plain search does.
//
// A key costs one pass over its bytes for all the readings together; only a key that one of them
// finds is looked at again. Safe to use from several threads at once.
class MisreadMatcher
{
public:
    MisreadMatcher(const QString& text, MisreadOptions options);

    MatchGroup classify(std::string_view key) const
    {
        const std::uint32_t found = m_readings.matches(key);
        return found ? groupOf(found, key) : MatchGroup::None;
    }

    // Whether the text has a rotated reading; without one, the option finds nothing.
    bool hasRotatedReading() const { return m_hasRotated; }

private:
    MatchGroup groupOf(std::uint32_t found, std::string_view key) const;
    static std::vector<Reading> readings(const QString& text, MisreadOptions options, bool* hasRotated);

    MisreadOptions m_options;
    bool m_hasRotated = false;
    LikeMatcher m_exact;
    // Reading 0: the similar reading with similar, the plain one without; reading 1: the rotated one.
    ReadingMatcher m_readings;
};

} // namespace korvane::search
