#pragma once

#include "catalogue/search/MisreadMatcher.h"

#include <array>
#include <cstdint>
#include <vector>

namespace korvane::search {

// The rows a search finds, by the group each was found in (indexed by MatchGroup), each group in
// the table's order; they are listed group after group. A plain search's are all exact.
struct FoundRows
{
    std::array<std::vector<std::int64_t>, 3> groups;

    std::vector<std::int64_t>& operator[](MatchGroup group) { return groups[std::size_t(group)]; }
    const std::vector<std::int64_t>& operator[](MatchGroup group) const { return groups[std::size_t(group)]; }
};

} // namespace korvane::search
