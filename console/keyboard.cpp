#include "console/keyboard.hpp"

#include "platform/dosconsole.hpp"

namespace {
constexpr uint8_t CharWaiting = 0xFF;  // function 0Bh's answer when a key waits
}

KeyAvailableRoutine KeyAvailableHook = nullptr;
ReadCharRoutine ReadCharHook = nullptr;
FlushKeysRoutine FlushKeysHook = nullptr;

bool DosKeyAvailable() { return DosInputStatus() == CharWaiting; }

uint8_t DosReadChar() { return DosReadCharacter(); }

void DosFlushKeys() { DosFlushInput(); }

void KeyboardInit() {
    KeyAvailableHook = DosKeyAvailable;
    ReadCharHook = DosReadChar;
    FlushKeysHook = DosFlushKeys;
}

KeyCode GetKey() {
    uint8_t ch = ReadCharHook();
    if (ch != 0) return ch;
    return KeyCode(ExtendedKey + ReadCharHook());
}

void WaitForKey() {
    while (!KeyAvailableHook()) {
    }
}

void PressAnyKey() {
    // Keys typed before the call do not end the wait, and the key that ends
    // it reaches no later read.
    FlushKeysHook();
    WaitForKey();
    FlushKeysHook();
}
