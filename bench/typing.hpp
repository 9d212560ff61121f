// What is typed in the terminal, as the PC's keyboard would give it: the
// terminal's codes turned into BIOS key words, and a burst longer than the
// BIOS buffer held back and fed in as the program takes keys.
//
// The terminal gives bytes (UTF-8 for anything beyond ASCII) and, for the
// keys it knows itself (arrows, function keys), codes from 256 on that the
// front end turns into Keys first (TerminalCode). Nothing typed is lost
// for what comes before it:
// - An Alt or Meta key comes from a terminal as Esc followed by the key: an
//   Esc with a letter, a digit, '-' or '=' right behind it in the same
//   burst is that Alt key, the PC's extended key (0 and its scan code).
// - An escape sequence that the front end did not know as a key (Esc '['
//   parameters and a final byte, Esc 'O' and a byte) is one key: the
//   arrows, Home, End, Ins, Del, PgUp, PgDn and F1-F12 as their keys (F11
//   and F12 as Ctrl-Break and the bench's quit, for a terminal description
//   that lacks them), any other sequence refused whole.
// - Esc followed by anything else is the Esc key, and then that key.
// - A character beyond ASCII in UTF-8 is given as its code page 437
//   character where there is one, else refused; never as two characters. A
//   byte that is no part of a valid UTF-8 sequence is a key of its own, read
//   as a Latin-1 character (from a terminal that is not set to UTF-8).
// - Ctrl-\ (1Ch) is Ctrl-Break and Ctrl-] (1Dh) the bench's quit, the same
//   as F11 and F12 on every terminal, raw mode passes them as bytes; the
//   program uses neither.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "bench/keyboard.hpp"

namespace Bench {

// One code the terminal gave: a byte, or a key the front end knew already
// (one of ncurses's own keys, F11 and F12 as Ctrl-Break and the quit).
struct TerminalCode {
    bool Known = false;  // TheKey, not a byte
    uint8_t Byte = 0;
    Key TheKey;

    static constexpr TerminalCode Of(uint8_t byte) { return {false, byte, {}}; }
    static constexpr TerminalCode Of(Key key) { return {true, 0, key}; }
    // A byte from low to high; a known key is never part of a byte's sequence.
    constexpr bool IsByteIn(uint8_t low, uint8_t high) const { return !Known && Byte >= low && Byte <= high; }
    constexpr bool Is(uint8_t byte) const { return IsByteIn(byte, byte); }
};

// Takes what it can from the front of typed and appends its keys to keys. A
// UTF-8 or escape sequence that is not complete yet at the end stays for the
// rest of it, until burstOver says that no more of it will come: then its
// bytes are keys of their own. A lone Esc at the end is the Esc key at once
// (the front end has waited for what follows already). Returns the keys
// refused, taken without a key for the PC (the front end beeps for them).
int TranslateTyped(std::deque<TerminalCode>& typed, std::deque<Key>& keys, bool burstOver);

// Moves keys into the BIOS buffer while it has room; a Ctrl-Break is
// pressed when its turn comes. Keys that do not fit wait for the next call,
// and so does a quit with what follows it (the front end acts on it).
void FeedKeys(std::deque<Key>& keys, Keyboard& keyboard);

}  // namespace Bench
