/*
 * Computes a whole progress percentage.
 */
#include "maintenance/Progress.h"

#include <cmath>

namespace korvane::maintenance {

int percent(double done, double total)
{
    // A total of zero gives 0; 2 of 3 gives 66.
    return total > 0 ? int(std::trunc(done * 100.0 / total)) : 0;
}

} // namespace korvane::maintenance
