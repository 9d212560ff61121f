// A keyboard on a BIOS of its own, for the tests of what feeds keys: the
// BIOS buffer it fills lives in that BIOS's data area.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "bench/bios.hpp"
#include "bench/keyboard.hpp"
#include "bench/memory.hpp"

namespace BenchTest {

struct BiosKeyboard {
    BiosKeyboard() { Bios.ClearKeyWords(); }
    std::vector<uint16_t> Words() const { return Bios.KeyWords(); }
    uint16_t Take() {
        uint16_t word = 0;
        Bios.TakeKeyWord(word);
        return word;
    }

    std::unique_ptr<Bench::Memory> Mem = std::make_unique<Bench::Memory>();
    Bench::Bios Bios{*Mem};
    Bench::Keyboard Keys{Bios};
};

}  // namespace BenchTest
