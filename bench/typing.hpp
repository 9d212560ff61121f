// What is typed in the terminal, as the PC's keyboard would give it: the
// terminal's codes turned into BIOS key words, and a burst longer than the
// BIOS buffer held back and fed in as the program takes keys.
//
// The terminal gives bytes (UTF-8 for anything beyond ASCII) and, for the
// keys it knows itself (arrows, function keys), codes from 256 on that the
// front end turns into key words first (Typed::Word). An Alt or Meta key
// comes from a terminal as Esc followed by the key: an Esc with a letter,
// a digit, '-' or '=' right behind it in the same burst is that Alt key, the
// PC's extended key (0 and its scan code); Esc followed by anything else is
// dropped with it. A character beyond ASCII is given as its code page 437
// character where there is one, else dropped; never as two characters.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "bench/keyboard.hpp"

namespace Bench {

struct Typed {
    static constexpr int WordFlag = 0x10000;  // a key word the front end already made
    static constexpr int Break = -2;          // Ctrl-Break
    static int Word(uint16_t word) { return WordFlag | word; }
};

// Takes what it can from the front of typed (bytes and Typed::Word codes;
// a UTF-8 sequence not yet complete at the end stays) and appends key words,
// or Typed::Break, to keys.
void TranslateTyped(std::deque<int>& typed, std::deque<int>& keys);

// Moves keys into the BIOS buffer while it has room; a Ctrl-Break is
// pressed when its turn comes. Keys that do not fit wait for the next call.
void FeedKeys(std::deque<int>& keys, Keyboard& keyboard);

}  // namespace Bench
