#pragma once

#include <QString>
#include <cstdint>

namespace korvane::bench {

// Fills a new catalogue file with n components that look real: types such as BC847B or
// MMBT3904, markings of 1 to 4 characters, a few dozen package names, descriptions of a few
// hundred characters. The same n and seed give the same file.
// Built compact: rows in one go and the index after them. Grown: rows one by one with the index
// kept up all the while, in small transactions, as a user's imports and edits leave a file, its
// index pages scattered between the rows.
enum class Layout { Compact, Grown };
void generateCatalogue(const QString& path, std::int64_t n, std::uint64_t seed = 1, Layout layout = Layout::Compact);

// Peak resident memory of this process so far, in MiB.
double peakResidentMiB();
// Resident memory now, and a peak that starts again from it (Linux's VmRSS and VmHWM, the peak
// reset through /proc/self/clear_refs): what one phase of a process adds to what it held before.
double residentMiB();
void restartPeakResident();
double peakResidentSinceRestartMiB();

} // namespace korvane::bench
