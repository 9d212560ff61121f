// The run report that --report writes: the figures of a RunReport as a JSON
// object, its keys in a fixed order, numbers rounded as the bench gives them.
#pragma once

#include <string>

#include "bench/machine.hpp"

namespace Bench {

std::string ReportJson(const RunReport& report);

}  // namespace Bench
