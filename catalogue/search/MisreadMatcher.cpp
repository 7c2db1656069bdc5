/*
 * Sorts a key into the first group that claims it. The constructor builds the readings once,
 * ReadingMatcher reports the ones that take a key as bits, and groupOf turns these bits into a
 * group, asking the plain matcher only when the first reading took the key.
 */
#include "catalogue/search/MisreadMatcher.h"

namespace korvane::search {

namespace {

// These are the bits of readings 0 and 1, so they depend on the order in which readings() lists
// them.
constexpr std::uint32_t plainOrSimilarBit = 1;
constexpr std::uint32_t rotatedBit = 2;

} // namespace

QString matchGroupName(MatchGroup group)
{
    switch (group) {
    case MatchGroup::Exact:
        return QStringLiteral("exact");
    case MatchGroup::Similar:
        return QStringLiteral("similar");
    case MatchGroup::Rotated:
        return QStringLiteral("rotated");
    case MatchGroup::None:
        break;
    }
    return {};
}

std::vector<Reading> MisreadMatcher::readings(const QString& text, MisreadOptions options, bool* hasRotated)
{
    std::vector<Reading> result {options.similar ? similarReading(text) : plainReading(text)};
    *hasRotated = false;
    if (options.rotated) {
        if (auto rotated = rotatedReading(text, options.similar)) {
            result.push_back(std::move(*rotated));
            *hasRotated = true;
        }
    }
    return result;
}

// readings() writes m_hasRotated while m_readings is initialised, so m_hasRotated must stay
// declared before it; otherwise its own initialiser would overwrite the result with false.
MisreadMatcher::MisreadMatcher(const QString& text, MisreadOptions options)
    : m_options(options)
    , m_exact(QLatin1Char('%') + text + QLatin1Char('%'))
    , m_readings(readings(text, options, &m_hasRotated))
{ }

MatchGroup MisreadMatcher::groupOf(std::uint32_t found, std::string_view key) const
{
    if (found & plainOrSimilarBit) {
        // The first reading takes every key the plain search finds, and maybe more.
        if (m_exact.matches(key))
            return MatchGroup::Exact;
        if (m_options.similar)
            return MatchGroup::Similar;
    }
    return found & rotatedBit ? MatchGroup::Rotated : MatchGroup::None;
}

} // namespace korvane::search
