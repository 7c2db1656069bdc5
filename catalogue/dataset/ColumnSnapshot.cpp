/*
 * Holds one column of a table as distinct values plus a value number for each row, so that a
 * pattern is tried once per distinct value and not once per row. The constructor fills everything,
 * and the const methods only read it. A search takes the table that matching() returns and looks
 * up in it the number valueOf() gives for a rowid.
 */
#include "catalogue/dataset/ColumnSnapshot.h"

#include "catalogue/db/Database.h"
#include "catalogue/db/Schema.h"
#include "catalogue/search/LikeMatcher.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace korvane::dataset {

ColumnSnapshot::ColumnSnapshot(db::Connection& connection, const db::TableDef& table, const QString& column)
    : m_column(column)
    , m_values(1)
{
    // Read once from end to end: pages kept in the cache would only add to what is held.
    const auto tuning = connection.tuneFor(1, 0);
    db::Statement query = connection.prepareStreamed(
        QStringLiteral("SELECT %1, %2 FROM %3").arg(connection.sql().rowid(), column, table.name));
    std::unordered_map<std::string, std::uint32_t> numbered;
    std::vector<std::int64_t> rowids;
    std::vector<std::uint32_t> numbers;
    while (query.step()) {
        // Number 0 is taken by the placeholder that m_values starts with, so the values "a", null,
        // "b", "a" are numbered 1, 0, 2, 1.
        std::uint32_t number = none;
        if (!query.isNull(1)) {
            int length = 0;
            const char* data = query.utf8(1, &length);
            std::string value = data ? std::string(data, std::size_t(length)) : std::string();
            const auto [at, added] = numbered.try_emplace(std::move(value), std::uint32_t(m_values.size()));
            if (added)
                m_values.push_back(at->first);
            number = at->second;
        }
        rowids.push_back(query.int64(0));
        numbers.push_back(number);
    }
    // A file gives its rows in rowid order; a server in the order its pages hold them.
    if (!std::is_sorted(rowids.begin(), rowids.end())) {
        // Sorts positions rather than rowids, so that both vectors can be rearranged alike and
        // each number stays with its row.
        std::vector<std::size_t> order(rowids.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rowids[a] < rowids[b]; });
        std::vector<std::int64_t> sortedRowids(rowids.size());
        std::vector<std::uint32_t> sortedNumbers(numbers.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            sortedRowids[i] = rowids[order[i]];
            sortedNumbers[i] = numbers[order[i]];
        }
        rowids = std::move(sortedRowids);
        numbers = std::move(sortedNumbers);
    }
    m_numbers = std::move(numbers);
    if (!rowids.empty()) {
        m_firstRowid = rowids.front();
        // Rowids 5, 6, 7 span 3 for 3 rows and are dropped; 5, 6, 8 span 4 and are kept. The
        // subtraction is unsigned because a signed one could overflow between far apart rowids.
        if (std::uint64_t(rowids.back()) - std::uint64_t(rowids.front()) + 1 != rowids.size())
            m_rowids = std::move(rowids);
    }
}

std::vector<char> ColumnSnapshot::matching(const search::LikeMatcher& matcher) const
{
    std::vector<char> matches(m_values.size(), 0);
    for (std::size_t number = none + 1; number < m_values.size(); ++number)
        matches[number] = matcher.matches(m_values[number]) ? 1 : 0;
    return matches;
}

std::uint32_t ColumnSnapshot::valueOf(std::int64_t rowid) const
{
    if (m_rowids.empty()) {
        // Without gaps the distance from the first rowid is the index: with a first rowid of 5,
        // rowid 7 is at 2.
        const std::uint64_t at = std::uint64_t(rowid) - std::uint64_t(m_firstRowid);
        return rowid >= m_firstRowid && at < m_numbers.size() ? m_numbers[std::size_t(at)] : none;
    }
    const auto it = std::lower_bound(m_rowids.begin(), m_rowids.end(), rowid);
    return it != m_rowids.end() && *it == rowid ? m_numbers[std::size_t(it - m_rowids.begin())] : none;
}

} // namespace korvane::dataset
