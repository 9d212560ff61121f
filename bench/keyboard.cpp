/*
 * Turns BIOS key words into keystrokes along one of two ways that ThroughIrq chooses: straight
 * into the BIOS buffer, or as scan codes queued in Codes. KeyCodes finds the codes by searching
 * the BIOS's own tables backwards, from word to key, and falls back to the Alt keypad; Send queues
 * them and ReadData takes them off one at a time. The end mark on a key's last code lets
 * KeysWaiting count whole keys, so a Press needs its Release with the same word before the key
 * counts.
 */
#include "bench/keyboard.hpp"

#include <stdio.h>

#include <algorithm>

namespace Bench {

namespace {

constexpr uint8_t ShiftMake = 0x2A;  // the left one
constexpr uint8_t CtrlMake = 0x1D;
constexpr uint8_t AltMake = 0x38;
constexpr uint8_t BreakMake = 0x46;  // Scroll Lock; Break with Ctrl

using State = Bios::KeyState;
constexpr State States[] = {State::Plain, State::Shift, State::Ctrl, State::Alt};

uint8_t ModifierOf(State state) {
    switch (state) {
    case State::Shift: return ShiftMake;
    case State::Ctrl: return CtrlMake;
    case State::Alt: return AltMake;
    default: return 0;
    }
}

std::vector<uint8_t> Stroke(State state, uint8_t scan) {
    const uint8_t modifier = ModifierOf(state);
    if (modifier == 0) return {scan, uint8_t(scan | Keyboard::BreakBit)};
    return {modifier, scan, uint8_t(scan | Keyboard::BreakBit), uint8_t(modifier | Keyboard::BreakBit)};
}

// The key that gives exactly the word in some shift state; else, for a
// character without a scan code, a key that gives that character.
bool FindKey(uint16_t key, State& state, uint8_t& scan) {
    // The first pass wants the exact word in any state, the second only the character: 0041h has
    // no scan code, so it matches the first entry whose low byte is 41h. Within a pass the order
    // of States decides, so a key that needs no modifier wins.
    for (int pass = 0; pass < 2; ++pass) {
        for (State s : States) {
            for (int code = 1; code < Bios::KeyTableScans; ++code) {
                const uint16_t word = Bios::TableKeyWord(s, uint8_t(code));
                const bool found = pass == 0 ? word == key : (key >> 8) == 0 && uint8_t(word) == key && key != 0;
                // A table entry of 0 never matches, so word 0000h finds no key and KeyCodes gives
                // no codes for it.
                if (word != 0 && found) {
                    state = s;
                    scan = uint8_t(code);
                    return true;
                }
            }
        }
    }
    return false;
}

// Alt held, the character's number on the keypad, Alt let go.
std::vector<uint8_t> AltKeypad(uint8_t ch) {
    std::vector<uint8_t> codes{AltMake};
    // Room for the three digits of 255 and the terminator. Character 225 gives Alt, three pairs of
    // make and break, and Alt's break: eight codes.
    char digits[4];
    const int count = snprintf(digits, sizeof digits, "%u", ch);
    for (int i = 0; i < count; ++i) {
        const uint8_t pad = uint8_t(Bios::KeypadDigitKey(digits[i] - '0'));
        codes.push_back(pad);
        codes.push_back(uint8_t(pad | Keyboard::BreakBit));
    }
    codes.push_back(AltMake | Keyboard::BreakBit);
    return codes;
}

}  // namespace

std::vector<uint8_t> Keyboard::KeyCodes(uint16_t key) {
    State state;
    uint8_t scan;
    if (FindKey(key, state, scan)) return Stroke(state, scan);
    if ((key >> 8) == 0 && key != 0) return AltKeypad(uint8_t(key));
    return {};
}

void Keyboard::Reset() {
    Codes.clear();
    Last = 0;
    BreakPressed = false;
}

size_t Keyboard::KeysWaiting() const {
    return TheBios.KeyWordsWaiting() + size_t(std::count_if(Codes.begin(), Codes.end(), [](const Code& c) { return c.LastOfKey; }));
}

void Keyboard::Send(const std::vector<uint8_t>& codes, size_t from, size_t to, bool endsKey) {
    // Only the last code of the range gets the mark; an empty range queues nothing, and so no mark
    // either.
    for (size_t i = from; i < to; ++i) Codes.push_back({codes[i], endsKey && i + 1 == to});
}

bool Keyboard::Push(uint16_t key) {
    if (KeysWaiting() >= BufferKeys) return false;
    if (!ThroughIrq) return TheBios.PutKeyWord(key);
    const std::vector<uint8_t> codes = KeyCodes(key);
    Send(codes, 0, codes.size(), true);
    return true;
}

// The make code of the key itself: after its shift key's, if any.
static size_t MadeAfter(const std::vector<uint8_t>& codes) { return codes.size() == 4 ? 2 : codes.empty() ? 0 : 1; }

void Keyboard::Press(uint16_t key) {
    if (!ThroughIrq) {
        if (KeysWaiting() < BufferKeys) TheBios.PutKeyWord(key);
        return;
    }
    const std::vector<uint8_t> codes = KeyCodes(key);
    // A shifted key's four codes split two and two, a plain key's two split one and one. A
    // three-digit Alt number has eight: only Alt's make goes now, and the digits follow with
    // Release.
    Send(codes, 0, MadeAfter(codes), false);
}

void Keyboard::Release(uint16_t key) {
    if (!ThroughIrq) return;
    const std::vector<uint8_t> codes = KeyCodes(key);
    Send(codes, MadeAfter(codes), codes.size(), true);
}

void Keyboard::PressCtrlBreak() {
    if (ThroughIrq) {
        // Ctrl down, Break down and up, Ctrl up.
        Send({CtrlMake, BreakMake, uint8_t(BreakMake | BreakBit), uint8_t(CtrlMake | BreakBit)}, 0, 4, true);
        return;
    }
    // Emptied first, so that the break word is the only one left to read.
    TheBios.ClearKeyWords();
    TheBios.PutKeyWord(BreakWord);
    TheBios.SetDataByte(Bios::BreakFlag, uint8_t(TheBios.DataByte(Bios::BreakFlag) | 0x80));
    NoteBreak();
}

uint8_t Keyboard::ReadData() {
    if (!Codes.empty()) {
        Last = Codes.front().Scan;
        Codes.pop_front();
    }
    // With the queue empty this repeats the last code, or gives 0 after a Reset.
    return Last;
}

}  // namespace Bench
