// The keyboard as DOS sees it: the BIOS type-ahead buffer of key words
// (scan code in the high byte, character in the low byte; 0 for an extended
// key) and DOS's Ctrl-Break flag. Keys come from the key script or the
// terminal. By default they go straight into the buffer; with ThroughIrq
// (--key-irq on) they go to the keyboard controller instead, a make code
// and a break code (make | 80h) for each, which the machine hands to the
// BIOS's INT 9 handler through IRQ 1, one byte per interrupt; the handler
// puts the key word into the BIOS's buffer in memory and the machine moves
// it on to Keys at the handler's end-of-interrupt.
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

    void Reset() {
        const bool throughIrq = ThroughIrq;
        *this = Keyboard{};
        ThroughIrq = throughIrq;
    }
    bool Push(uint16_t key) {
        if (Keys.size() + Codes.size() / 2 >= BufferKeys) return false;
        if (ThroughIrq) PressAndRelease(MakeCode(key), key);
        else Keys.push_back(key);
        return true;
    }
    // A key pressed and, later, let go (the typist's): through IRQ 1 each is
    // a code for the controller; straight into the buffer only the press
    // counts. A full buffer drops the key (through IRQ 1 it is the BIOS
    // handler's word that is dropped, as Arrived does).
    void Press(uint16_t key) {
        if (ThroughIrq) Codes.push_back({MakeCode(key), key});
        else if (Keys.size() < BufferKeys) Keys.push_back(key);
    }
    void Release(uint16_t key) {
        if (ThroughIrq) Codes.push_back({uint8_t(MakeCode(key) | BreakBit), key});
    }
    static constexpr uint16_t BreakWord = 0x0000;
    void PressCtrlBreak() {
        if (ThroughIrq) {
            // Ctrl down, Break (46h) down and up, Ctrl up.
            Codes.push_back({CtrlMake, 0});
            PressAndRelease(BreakMake, BreakWord);
            Codes.push_back({uint8_t(CtrlMake | BreakBit), 0});
            return;
        }
        Keys.clear();
        Keys.push_back(BreakWord);
        BreakPressed = true;
    }
    // The word the BIOS handler left in its buffer, moved on to Keys.
    void Arrived(uint16_t key) {
        if (key == BreakWord) {
            Keys.clear();
            BreakPressed = true;
        } else if (Keys.size() >= BufferKeys) {
            return;
        }
        Keys.push_back(key);
    }

    // The keyboard controller: the codes not yet read from port 60h, each
    // with the key word it stands for, and the one read last.
    struct Code {
        uint8_t Scan;
        uint16_t Word;
    };
    static constexpr uint8_t BreakBit = 0x80;
    static constexpr uint8_t CtrlMake = 0x1D;
    static constexpr uint8_t BreakMake = 0x46;
    static constexpr uint8_t StatusIdle = 0x14;  // keyboard enabled, self test passed
    static constexpr uint8_t StatusFull = 0x01;  // a code waits in port 60h
    // The make code of a key word: the high byte without the break bit; a
    // character without a scan code gets 0.
    static uint8_t MakeCode(uint16_t key) { return uint8_t((key >> 8) & 0x7F); }
    void PressAndRelease(uint8_t make, uint16_t key) {
        Codes.push_back({make, key});
        Codes.push_back({uint8_t(make | BreakBit), key});
    }
    uint8_t ReadStatus() const { return uint8_t(StatusIdle | (Codes.empty() ? 0 : StatusFull)); }
    uint8_t ReadData() {
        if (!Codes.empty()) {
            Last = Codes.front();
            Codes.pop_front();
        }
        return Last.Scan;
    }

    bool ThroughIrq = false;

    std::deque<uint16_t> Keys;
    bool BreakPressed = false;
    std::deque<Code> Codes;
    Code Last{0, 0};
};

}  // namespace Bench
