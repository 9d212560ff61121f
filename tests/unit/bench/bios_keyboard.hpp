// A keyboard on a BIOS of its own, for the tests of what feeds keys: the
// BIOS buffer it fills lives in that BIOS's data area; and how a key shows
// in a failing test's message.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/bios.hpp"
#include "bench/keyboard.hpp"
#include "bench/memory.hpp"

namespace Bench {

// How a failing test shows a key: its word in hex, or what else it is.
inline void PrintTo(const Key& key, std::ostream* out) {
    if (key.What == Key::Kind::CtrlBreak) *out << "Ctrl-Break";
    else if (key.What == Key::Kind::Quit) *out << "quit";
    else {
        char text[8];
        std::snprintf(text, sizeof text, "%04Xh", key.Word);
        *out << text;
    }
}

}  // namespace Bench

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
