/*
 * Matches patterns against the keys held in memory and gives rowids in index order. Both rowids()
 * overloads turn their matcher into a function from key to group number and hand it to grouped(),
 * which matches unmoved rows in slices on several threads, then the dirty rows on the calling
 * thread, and merges the two for each group. addEveryRow() runs no pattern: it relies on the order
 * the rows already stand in.
 */
#include "catalogue/dataset/SnapshotSearch.h"

#include "catalogue/dataset/KeyIndex.h"
#include "catalogue/dataset/RowList.h"
#include "catalogue/dataset/RowOrder.h"
#include "catalogue/search/LikeMatcher.h"
#include "catalogue/search/MisreadMatcher.h"
#include "core/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace korvane::dataset {

SnapshotSearch::SnapshotSearch(const RowList& rows, const KeyIndex& keys)
    : m_rows(rows)
    , m_keys(keys)
{ }

std::vector<std::int64_t> SnapshotSearch::rowids(
    int keyColumn, const search::LikeMatcher& matcher, const SnapshotNarrowing& narrowing) const
{
    auto [found] = grouped<1>(
        keyColumn, [&](std::string_view key) { return matcher.matches(key) ? 0u : 1u; }, narrowing);
    // found names an element of the returned array, not a local variable, so without std::move the
    // whole list would be copied.
    return std::move(found);
}

search::FoundRows SnapshotSearch::rowids(
    int keyColumn, const search::MisreadMatcher& matcher, const SnapshotNarrowing& narrowing) const
{
    // classify()'s number is used directly as the group, so None must equal the 3 that grouped<3>
    // takes for "in no group".
    static_assert(unsigned(search::MatchGroup::None) == 3);
    return {grouped<3>(
        keyColumn, [&](std::string_view key) { return unsigned(matcher.classify(key)); }, narrowing)};
}

bool SnapshotSearch::addEveryRow(int keyColumn, RowOrder& into, std::uint32_t flags) const
{
    const std::uint32_t nullKey = RowList::nullKey(keyColumn);
    std::size_t listed = 0;
    // This pass ends before the first add, so a dirty row found late still leaves into untouched.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].flags & RowList::dirty)
            return false;
        listed += (m_rows[i].flags & nullKey) ? 0 : 1;
    }
    // Straight into the dataset's order: at millions of rows a list of rowids between the two
    // costs as much again.
    into.reserve(listed);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!(m_rows[i].flags & nullKey))
            into.add(m_rows[i].rowid, flags);
    return true;
}

template <std::size_t Groups, class GroupOf>
std::array<std::vector<std::int64_t>, Groups> SnapshotSearch::grouped(
    int keyColumn, const GroupOf& groupOf, const SnapshotNarrowing& narrowing) const
{
    const RowList& all = m_rows;
    const KeyIndex& index = m_keys;
    // Runs on several threads at once, so groupOf and narrowing must not change shared state when
    // called.
    const auto group = [&](const RowEntry& entry) -> unsigned {
        if (entry.flags & RowList::nullKey(keyColumn))
            return Groups;
        const unsigned found = groupOf(index.part(index.current(entry), keyColumn));
        // The search's own column first: it passes over most rows.
        return found < Groups && !narrowing.accepts(entry, index) ? unsigned(Groups) : found;
    };
    using Positions = std::array<std::vector<std::size_t>, Groups>;

    // Rows in their place, matched in slices on several threads; rows posted since the open on
    // their own, to be merged in where the index has them.
    const std::size_t count = all.size();
    // One slice for each full 100000 rows: 250000 rows give 2, 50000 still give 1.
    // hardware_concurrency() may return 0, which would make the upper bound lower than the lower
    // one.
    const std::size_t slices
        = std::clamp<std::size_t>(count / 100000, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Positions> found(slices);
    const auto matchSlice = [&](std::size_t slice) {
        // Each slice ends where the next begins, so no row is skipped or matched twice: 250001
        // rows in 2 slices split into 0 to 125000 and 125000 to 250001, the end excluded.
        const std::size_t from = count * slice / slices;
        const std::size_t to = count * (slice + 1) / slices;
        for (std::size_t i = from; i < to; ++i) {
            if (all[i].flags & RowList::dirty)
                continue;
            if (const unsigned g = group(all[i]); g < Groups)
                found[slice][g].push_back(i);
        }
    };
    {
        std::vector<WorkerPool::Job<void>> others;
        others.reserve(slices - 1);
        for (std::size_t slice = 1; slice < slices; ++slice)
            others.push_back(WorkerPool::shared().run([&, slice] { matchSlice(slice); }));
        matchSlice(0);
        // Waiting here is needed before found is read; the jobs also hold references to locals of
        // this call.
        for (auto& job : others)
            job.result();
    }
    Positions moved;
    for (std::size_t i = 0; i < count; ++i)
        if (all[i].flags & RowList::dirty)
            if (const unsigned g = group(all[i]); g < Groups)
                moved[g].push_back(i);
    const auto before = [&](std::size_t a, std::size_t b) {
        return index.before(index.current(all[a]), all[a].rowid, index.current(all[b]), all[b].rowid);
    };

    std::array<std::vector<std::int64_t>, Groups> result;
    for (std::size_t g = 0; g < Groups; ++g) {
        std::sort(moved[g].begin(), moved[g].end(), before);
        std::size_t total = moved[g].size();
        for (const auto& slice : found)
            total += slice[g].size();
        std::vector<std::int64_t>& rows = result[g];
        rows.reserve(total);
        // Unmoved positions rise from slice to slice and are in index order already, so one pass
        // merges them: unmoved keys a, c, e and moved keys b, d give a, b, c, d, e.
        auto next = moved[g].begin();
        for (const auto& slice : found) {
            for (std::size_t i : slice[g]) {
                for (; next != moved[g].end() && before(*next, i); ++next)
                    rows.push_back(all[*next].rowid);
                rows.push_back(all[i].rowid);
            }
        }
        for (; next != moved[g].end(); ++next)
            rows.push_back(all[*next].rowid);
    }
    return result;
}

} // namespace korvane::dataset
