// The status line beneath the interactive screen: what hangs on each serial
// port of the BIOS table (a DHT22 with its values or frame, a replayed
// recording, an open line, nothing) and the keys that break and leave.
#pragma once

#include <string>

#include "bench/machine.hpp"

namespace Bench {

std::string PortsStatus(const MachineSettings& settings);

}  // namespace Bench
