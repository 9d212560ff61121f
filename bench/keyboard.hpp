// The keyboard as DOS sees it: the BIOS type-ahead buffer of key words
// (scan code in the high byte, character in the low byte; 0 for an extended
// key) and DOS's Ctrl-Break flag. Keys come from the key script or the
// terminal; the keyboard interrupt (IRQ 1, INT 9) is not emulated.
// Ctrl-Break does what the BIOS's keyboard handler and DOS's INT 1Bh
// handler do together: the buffer is emptied and holds the word 0000h, and
// the flag that DOS acts on at its next check is set (bit 7 of 0040:0071
// too, then). A read that does not check (function 07h, 06h) takes the
// 0000h as an extended key with scan code 0. The BIOS's call of INT 1Bh is
// not made, so a program's own INT 1Bh handler never runs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>

namespace Bench {

struct Keyboard {
    // The BIOS buffer holds 15 keys; more are dropped, as the BIOS drops
    // them with a beep.
    static constexpr size_t BufferKeys = 15;
    static constexpr uint16_t CtrlCKey = 0x2E03;

    void Reset() { *this = Keyboard{}; }
    bool Push(uint16_t key) {
        if (Keys.size() >= BufferKeys) return false;
        Keys.push_back(key);
        return true;
    }
    static constexpr uint16_t BreakWord = 0x0000;
    void PressCtrlBreak() {
        Keys.clear();
        Keys.push_back(BreakWord);
        BreakPressed = true;
    }

    std::deque<uint16_t> Keys;
    bool BreakPressed = false;
};

}  // namespace Bench
