// Fast stores into the emulated megabyte.
//
// Unicorn 2.0.1 never marks its RAM dirty, so every TLB entry it fills keeps
// the "not dirty" flag, and every store the program makes takes the slow
// path that looks for translated code to throw away: about 150 ns a store,
// more than half of a logging run's host time. The library exports the two
// functions that settle it: tlb_set_dirty clears the flag of one page's
// entries, tlb_flush_page drops them (the next access fills them again,
// flagged). The bench clears the flag only on pages that hold no code that
// has run and that the program is known to write; a page where a block of
// code starts gets its entries dropped at once, so that a store into code
// still finds the translations to throw away.
//
// Every store passes the write hook (the idle check has to see them), so
// the bench learns the written pages as they come; Sweep clears the flag
// again wherever a refill of the TLB set it.
//
// Where the library lacks these functions (another Unicorn), nothing is
// cleared and every store takes the slow path, as before.
#pragma once

#include <stdint.h>

#include <bitset>

struct uc_struct;

namespace Bench {

class StorePath {
public:
    // After the megabyte is mapped (the CPU exists by then).
    void Attach(uc_struct* uc);

    // A block of code runs at [address, address + size).
    void SeeCode(uint64_t address, uint32_t size) {
        if (!Cpu_) return;
        uint64_t first = address >> PageBits, last = (address + (size ? size - 1 : 0)) >> PageBits;
        if (first == last && first < Pages && Code_[first]) return;
        for (uint64_t page = first; page <= last && page < Pages; ++page) {
            if (!Code_[page]) MarkCode(uint32_t(page));
        }
    }
    // A store the write hook saw.
    void SeeStore(uint64_t address) {
        uint64_t page = address >> PageBits;
        if (page < Pages && !Written_[page]) MarkWritten(uint32_t(page));
    }
    void Sweep();  // clears the flag on every written page without code
    bool Follows() const { return Cpu_ != nullptr; }  // the library has the functions

    static constexpr uint32_t PageBits = 12;
    static constexpr uint32_t Pages = 0x100000 >> PageBits;

private:
    void MarkCode(uint32_t page);
    void MarkWritten(uint32_t page);

    void* Cpu_ = nullptr;
    void (*SetDirty_)(void* cpu, uint64_t address) = nullptr;
    void (*FlushPage_)(void* cpu, uint64_t address) = nullptr;
    std::bitset<Pages> Code_;     // a block has started there
    std::bitset<Pages> Written_;  // a store was seen there
};

}  // namespace Bench
