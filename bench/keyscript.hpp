// The scripted keyboard of a bench run.
//
// A script is tokens separated by blanks: a key name (Enter Esc Up Down Left
// Right Home End PgUp PgDn Ins Del Tab Backspace Space F1-F10 Ctrl-C
// Ctrl-Break, case ignored), a quoted text 'abc' typed key by key (two
// quotes '' inside stand for one), type:'abc' (into the type-ahead buffer at
// once), wait:MS (emulated milliseconds) and snap (a screen snapshot).
//
// The script advances only when the program is idle at the keyboard: it asks
// for a key and none is waiting. At such a moment the due steps run: snaps
// at once, then one key (or one character of a text, or a whole type:), or
// the start of a wait, which holds the script until its time has passed.
// When the script is used up and the program is idle at the keyboard again,
// the run ends. When the program ends first, the snaps still left in the
// script are taken of the screen it left (keys and waits have nothing to act
// on any more), so a script's snapshots exist whatever the program did.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/keyboard.hpp"
#include "bench/time.hpp"

namespace Bench {

struct KeyStep {
    enum Kind { Key, Text, Type, Wait, Snap, CtrlBreak };
    Kind What = Key;
    uint16_t KeyWord = 0;  // BIOS key word: scan code << 8 | character
    std::string Chars;
    uint64_t Ms = 0;
    bool operator==(const KeyStep&) const = default;
};

// The BIOS key word of a key name, or 0 when the name is unknown.
uint16_t KeyWordOfName(const std::string& name);

// Gives false and an error message naming the bad token.
bool ParseKeyScript(const std::string& script, std::vector<KeyStep>& steps, std::string& error);

class KeyScript {
public:
    explicit KeyScript(std::vector<KeyStep> steps) : Steps_(std::move(steps)) {}

    // The program is idle at the keyboard at 'now'. Gives true when the
    // script was already used up: the run ends.
    bool OnIdle(Picoseconds now, Keyboard& keyboard, const std::function<void()>& snap);

    // The program has ended: takes the snaps left in the script, in order,
    // and drops everything else. Gives how many keys and waits were dropped.
    size_t FinishAfterEnd(const std::function<void()>& snap);

    // When a wait holds the script: the moment it ends; Never otherwise.
    Picoseconds ResumeAt() const { return Waiting_ ? ResumeAt_ : Never; }
    // Where the script stands: changes with every step it takes.
    std::pair<size_t, size_t> Position() const { return {Next_, TextPosition_}; }
    bool UsedUp() const { return Next_ >= Steps_.size(); }
    // Whether the script waits for the program to be idle at the keyboard
    // with no key waiting: a step is due at 'now', or the end.
    bool WantsIdle(Picoseconds now) const { return !Waiting_ || now >= ResumeAt_; }

private:
    std::vector<KeyStep> Steps_;
    size_t Next_ = 0;
    size_t TextPosition_ = 0;
    bool Waiting_ = false;
    Picoseconds ResumeAt_{};
};

}  // namespace Bench
