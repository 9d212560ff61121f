#include "bench/sigrok.hpp"

#include <dlfcn.h>

#include <string>

namespace Bench {

namespace {
constexpr const char* LibraryFile = "libsigrok.so.4";

SigrokLibrary Loaded;
std::string LoadError;

// Every function from the library or from the GLib it was loaded with.
bool Load() {
    void* library = dlopen(LibraryFile, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!library) {
        LoadError = std::string("libsigrok cannot be loaded (Debian: apt-get install libsigrok4): ") + dlerror();
        return false;
    }
#define BENCH_SIGROK_LOAD(name)                                                        \
    Loaded.name = reinterpret_cast<decltype(Loaded.name)>(dlsym(library, #name));      \
    if (!Loaded.name) {                                                                \
        LoadError = std::string(LibraryFile) + " lacks " #name;                        \
        return false;                                                                  \
    }
    BENCH_SIGROK_FUNCTIONS(BENCH_SIGROK_LOAD)
#undef BENCH_SIGROK_LOAD
    Loaded.sr_log_loglevel_set(SR_LOG_NONE);
    if (Loaded.sr_init(&Loaded.Context) != SR_OK) {
        LoadError = "libsigrok does not start";
        return false;
    }
    return true;
}
}  // namespace

const SigrokLibrary* Sigrok(std::string& error) {
    static const bool loaded = Load();
    if (!loaded) error = LoadError;
    return loaded ? &Loaded : nullptr;
}

}  // namespace Bench
