#include "bench/sigrok.hpp"

#include <libsigrok/libsigrok.h>

namespace Bench {

sr_context* Sigrok() {
    static sr_context* context = [] {
        sr_context* made = nullptr;
        sr_log_loglevel_set(SR_LOG_NONE);
        return sr_init(&made) == SR_OK ? made : nullptr;
    }();
    return context;
}

}  // namespace Bench
