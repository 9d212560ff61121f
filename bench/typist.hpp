// A typist at the keyboard (--key-every): presses the Space bar every
// Period at a moment that does not wait for the program, holds it for
// HoldTime and lets it go, whatever the program does meanwhile. The presses
// follow a stall-like schedule: the first at a moment drawn from the seed
// within the first period, press k at phase + k * Period moved by up to
// Jitter/2 either way; a press that falls while a key script waits for an
// empty buffer is left out. With --key-irq on each press and each release is a
// code for the keyboard controller (an IRQ 1); with it off a press puts the
// key into the type-ahead buffer and a release does nothing.
#pragma once

#include <stdint.h>

#include "bench/keyboard.hpp"
#include "bench/stalls.hpp"

namespace Bench {

struct TypistSettings {
    Picoseconds Period{};  // 0: no typist
    Picoseconds Jitter{};  // less than Period
};

class Typist {
public:
    static constexpr Picoseconds HoldTime = std::chrono::milliseconds{100};
    static constexpr Picoseconds LeastPeriod = 2 * HoldTime;
    static constexpr uint16_t SpaceKey = 0x3920;

    void Reset(const TypistSettings& settings, uint64_t seed);
    // The moment of the next press or release; Never without a typist.
    Picoseconds NextEvent() const;
    // Presses and releases what is due at 'now'. While HOLD (a key script
    // waits for the program to take every key), the presses due are let
    // pass: a typist who never pauses would keep the buffer from ever
    // being empty, and the script would wait for good.
    void TakeDue(Picoseconds now, Keyboard& keyboard, bool hold = false);
    uint64_t Presses() const { return Presses_; }

private:
    Stalls Schedule_;  // each "stall" a press, its length the hold
    Picoseconds ReleaseAt_ = Never;
    uint64_t Presses_ = 0;
};

}  // namespace Bench
