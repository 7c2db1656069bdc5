#pragma once

#include <QString>

#include <cstdint>

namespace korvane::bench {

// Fills a new catalogue file with n components that look real: types such as BC847B or
// MMBT3904, markings of 1 to 4 characters, a few dozen package names, descriptions of a few
// hundred characters. The same n and seed give the same file.
void generateCatalogue(const QString& path, std::int64_t n, std::uint64_t seed = 1);

// Peak resident memory of this process so far, in MiB.
double peakResidentMiB();

} // namespace korvane::bench
