#include "bench/storepath.hpp"

#include <dlfcn.h>

namespace Bench {

void StorePath::Attach(uc_struct* uc) {
    using GetCpu = void* (*)(uc_struct*, int);
    auto getCpu = reinterpret_cast<GetCpu>(dlsym(RTLD_DEFAULT, "qemu_get_cpu_x86_64"));
    SetDirty_ = reinterpret_cast<void (*)(void*, uint64_t)>(dlsym(RTLD_DEFAULT, "tlb_set_dirty_x86_64"));
    FlushPage_ = reinterpret_cast<void (*)(void*, uint64_t)>(dlsym(RTLD_DEFAULT, "tlb_flush_page_x86_64"));
    if (!getCpu || !SetDirty_ || !FlushPage_) return;
    // Unicorn leaves the CPU's index at -1.
    Cpu_ = getCpu(uc, -1);
    if (!Cpu_) Cpu_ = getCpu(uc, 0);
}

void StorePath::MarkCode(uint32_t page) {
    Code_[page] = true;
    if (Written_[page]) FlushPage_(Cpu_, uint64_t(page) << PageBits);
}

void StorePath::MarkWritten(uint32_t page) {
    Written_[page] = true;
    if (Cpu_ && !Code_[page]) SetDirty_(Cpu_, uint64_t(page) << PageBits);
}

void StorePath::Sweep() {
    if (!Cpu_) return;
    const std::bitset<Pages> fast = Written_ & ~Code_;
    for (size_t page = fast._Find_first(); page < Pages; page = fast._Find_next(page)) {
        SetDirty_(Cpu_, uint64_t(page) << PageBits);
    }
}

}  // namespace Bench
