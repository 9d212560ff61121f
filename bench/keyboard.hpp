// The keyboard: the keys and the 8042 controller behind ports 60h and 64h,
// with the BIOS type-ahead buffer in the data area (Bios) as the one buffer
// of key words, which DOS and INT 16h read.
//
// Keys come from the key sources (the key script, the typist, the terminal,
// the host tests' schedule) as typed Keys. With the key interrupt off (the
// default) a key word goes straight into the BIOS buffer, as if the BIOS's
// INT 9 code had put it there. With ThroughIrq (--key-irq on) a key is the
// scan codes a PC keyboard (set 1, US layout) sends for it: its shift key
// held where its word needs one, the make code and the break code (make |
// 80h); a character no key gives (code page 437 beyond ASCII) is typed as a
// PC user types it, with Alt held and its number on the keypad. The board
// hands the codes to the BIOS's INT 9 handler through IRQ 1, one byte per
// interrupt, and the handler translates them with the ROM's tables, so the
// key words are found in the tables the handler reads (KeyCodes).
//
// Ctrl-Break: through IRQ 1 the BIOS's handler empties the buffer, leaves
// the word 0000h in it, sets bit 7 of 0040:0071 and calls INT 1Bh, whose
// DOS handler notes the break (NoteBreak) for DOS's next check. Straight
// into the buffer the bench does the same, but calls no INT 1Bh: a
// program's own INT 1Bh handler runs only through IRQ 1. A read that does
// not check (function 07h, 06h) takes the 0000h as an extended key with
// scan code 0.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "bench/bios.hpp"

namespace Bench {

// A key as a key source gives it: a BIOS key word (scan code in the high
// byte, character in the low byte, 0 for an extended key), Ctrl-Break, or
// the front end's quit, which never reaches the PC.
struct Key {
    enum class Kind : uint8_t { Word, CtrlBreak, Quit };
    Kind What = Kind::Word;
    uint16_t Word = 0;

    static constexpr Key Of(uint16_t word) { return {Kind::Word, word}; }
    static constexpr Key CtrlBreak() { return {Kind::CtrlBreak, 0}; }
    static constexpr Key Quit() { return {Kind::Quit, 0}; }
    bool IsWord() const { return What == Kind::Word; }
    bool operator==(const Key&) const = default;
};

struct Keyboard {
    static constexpr size_t BufferKeys = 15;  // the BIOS buffer's room
    static constexpr uint16_t CtrlCKey = 0x2E03;
    static constexpr uint16_t BreakWord = 0x0000;
    static constexpr uint8_t BreakBit = 0x80;  // of a scan code: the key let go
    static constexpr uint8_t StatusIdle = 0x14;  // keyboard enabled, self test passed
    static constexpr uint8_t StatusFull = 0x01;  // a code waits in port 60h

    explicit Keyboard(Bios& bios) : TheBios(bios) {}

    // No codes on their way, no break noted; ThroughIrq stays.
    void Reset();

    // A key pressed and let go. False, and the key dropped, when the buffer
    // and the keys on their way to it hold BufferKeys already.
    bool Push(uint16_t key);
    void PressCtrlBreak();
    // A key pressed and, later, let go (the typist's): through IRQ 1 the
    // codes up to its make code, then the rest; straight into the buffer
    // only the press counts, dropped when the buffer is full.
    void Press(uint16_t key);
    void Release(uint16_t key);
    // Keys in the BIOS buffer and on their way through the controller.
    size_t KeysWaiting() const;
    // DOS's INT 1Bh handler: the break waits for DOS's next check.
    void NoteBreak() { BreakPressed = true; }

    // The scan codes a PC keyboard sends for the key word, pressed and let
    // go; none for a word no key and no Alt-keypad number gives.
    static std::vector<uint8_t> KeyCodes(uint16_t key);

    // The controller's ports.
    uint8_t ReadStatus() const { return uint8_t(StatusIdle | (Codes.empty() ? 0 : StatusFull)); }
    uint8_t ReadData();

    bool ThroughIrq = false;
    bool BreakPressed = false;  // DOS's flag, set by its INT 1Bh handler
    // The codes not yet read from port 60h; LastOfKey marks the end of a
    // key's, so that the keys on their way can be counted.
    struct Code {
        uint8_t Scan;
        bool LastOfKey;
    };
    std::deque<Code> Codes;
    uint8_t Last = 0;  // the code read last, which port 60h keeps giving
    Bios& TheBios;

private:
    void Send(const std::vector<uint8_t>& codes, size_t from, size_t to, bool endsKey);
};

}  // namespace Bench
