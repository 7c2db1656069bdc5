/*
 * Answers a LIKE search from rows held in memory. Rows without the dirty flag are matched in
 * contiguous slices on worker threads; rows with it are matched and sorted apart, and one pass
 * merges the two into a list of rowids. The merge relies on the unflagged rows already standing in
 * index order. Rows and index are held by reference, so they must outlive this object and stay
 * unchanged while rowids() runs.
 */
#include "catalogue/SnapshotSearch.h"

#include "catalogue/KeyIndex.h"
#include "catalogue/LikeMatcher.h"
#include "catalogue/RowList.h"
#include "catalogue/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace korvane::catalogue {

SnapshotSearch::SnapshotSearch(const RowList& rows, const KeyIndex& keys)
    : m_rows(rows)
    , m_keys(keys)
{ }

std::vector<std::int64_t> SnapshotSearch::rowids(int keyColumn, const LikeMatcher& matcher) const
{
    const RowList& all = m_rows;
    const KeyIndex& index = m_keys;
    const auto matches = [&](const RowEntry& entry) {
        // The null flag is tested first, so the matcher is not handed the key part of a null key.
        return !(entry.flags & RowList::nullKey(keyColumn))
               && matcher.matches(index.part(index.current(entry), keyColumn));
    };

    // Rows in their place, matched in slices on several threads; rows posted since the open on
    // their own, to be merged in where the index has them.
    const std::size_t count = all.size();
    // One slice per full 100000 rows: 250000 rows give 2, and 99999 still give 1.
    // hardware_concurrency() may return 0, which would put the clamp's upper bound below its lower
    // one without the max.
    const std::size_t slices
        = std::clamp<std::size_t>(count / 100000, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::vector<std::size_t>> found(slices);
    const auto matchSlice = [&](std::size_t slice) {
        // Neighbouring slices share a bound, so rounding neither skips nor repeats a row: 10 rows
        // in 3 slices give 0-3, 3-6 and 6-10. Each slice writes its own vector in found, so no
        // lock is needed.
        const std::size_t from = count * slice / slices;
        const std::size_t to = count * (slice + 1) / slices;
        for (std::size_t i = from; i < to; ++i)
            if (!(all[i].flags & RowList::dirty) && matches(all[i]))
                found[slice].push_back(i);
    };
    {
        std::vector<WorkerPool::Job<void>> others;
        others.reserve(slices - 1);
        for (std::size_t slice = 1; slice < slices; ++slice)
            others.push_back(WorkerPool::shared().run([&, slice] { matchSlice(slice); }));
        matchSlice(0);
        for (auto& job : others)
            job.result();
    }
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < count; ++i)
        if ((all[i].flags & RowList::dirty) && matches(all[i]))
            moved.push_back(i);
    const auto before = [&](std::size_t a, std::size_t b) {
        return index.before(index.current(all[a]), all[a].rowid, index.current(all[b]), all[b].rowid);
    };
    std::sort(moved.begin(), moved.end(), before);

    std::vector<std::int64_t> result;
    std::size_t total = moved.size();
    for (const auto& slice : found)
        total += slice.size();
    result.reserve(total);
    auto next = moved.begin();
    // Slices are taken in order, so their positions ascend; each flagged row goes in just ahead of
    // the first unflagged row it sorts before.
    for (const auto& slice : found) {
        for (std::size_t i : slice) {
            for (; next != moved.end() && before(*next, i); ++next)
                result.push_back(all[*next].rowid);
            result.push_back(all[i].rowid);
        }
    }
    for (; next != moved.end(); ++next)
        result.push_back(all[*next].rowid);
    return result;
}

} // namespace korvane::catalogue
