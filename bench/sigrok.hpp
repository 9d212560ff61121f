// The libsigrok library, which reads and writes logic recordings for the
// bench: one context for the whole run, made at first use, with the
// library's own log messages off (the bench says what went wrong itself).
#pragma once

struct sr_context;

namespace Bench {

// Null when the library cannot start.
sr_context* Sigrok();

}  // namespace Bench
