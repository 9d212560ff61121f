// The run report that --report writes: the figures of a RunReport as a JSON
// object, its keys in a fixed order, numbers rounded as the bench gives them.
#pragma once

#include <string>

#include "bench/faults.hpp"
#include "bench/machine.hpp"

namespace Bench {

// FAULTS, when the run drew random faults, come last as random_faults: one
// object per fault, in the order of their moments (a run without them has
// no such field).
std::string ReportJson(const RunReport& report, const FaultSchedule* faults = nullptr);

}  // namespace Bench
