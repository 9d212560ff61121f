// The libsigrok library, which reads and writes logic recordings for the
// bench: loaded when first needed, with the library's own log messages off
// (the bench says what went wrong itself).
//
// Unicorn carries its own copies of some 85 GLib functions (g_malloc,
// g_slist_free, g_hash_table_new...) and exports them; libsigrok and the
// lists it hands out belong to the real GLib. Linked into one program, one
// of the two would end up calling the other's copies: lists freed by the
// wrong allocator, or the CPU emulator slowed by GLib's slice allocator. So
// libsigrok is not linked: it is opened with its own dependencies bound
// first (RTLD_DEEPBIND), and the bench calls it, and the GLib functions it
// needs, only through this table.
#pragma once

#include <libsigrok/libsigrok.h>

#include <string>

namespace Bench {

#define BENCH_SIGROK_FUNCTIONS(X)                                                                                \
    X(sr_init) X(sr_log_loglevel_set) X(sr_session_load) X(sr_session_new) X(sr_session_destroy)                  \
    X(sr_session_dev_list) X(sr_session_dev_add) X(sr_session_datafeed_callback_add) X(sr_session_start)         \
    X(sr_session_run) X(sr_session_stop) X(sr_dev_inst_channels_get) X(sr_dev_inst_driver_get)                   \
    X(sr_dev_inst_user_new) X(sr_dev_inst_channel_add) X(sr_config_get) X(sr_input_scan_file)                    \
    X(sr_input_send) X(sr_input_end) X(sr_input_free) X(sr_input_dev_inst_get) X(sr_input_module_get)            \
    X(sr_input_id_get) X(sr_input_new) X(sr_parse_period) X(sr_output_find) X(sr_output_new) X(sr_output_send)    \
    X(sr_output_free) X(g_variant_get_uint64) X(g_variant_new_uint64) X(g_variant_new_int32) X(g_variant_ref_sink) \
    X(g_variant_unref) X(g_slist_append) X(g_slist_free) X(g_string_sized_new) X(g_string_set_size)               \
    X(g_string_free) X(g_hash_table_new_full) X(g_hash_table_insert) X(g_hash_table_destroy) X(g_str_hash)        \
    X(g_str_equal)

struct SigrokLibrary {
#define BENCH_SIGROK_POINTER(name) decltype(&::name) name = nullptr;
    BENCH_SIGROK_FUNCTIONS(BENCH_SIGROK_POINTER)
#undef BENCH_SIGROK_POINTER
    sr_context* Context = nullptr;
};

// Null when libsigrok cannot be loaded or does not start; why is in error.
const SigrokLibrary* Sigrok(std::string& error);

}  // namespace Bench
