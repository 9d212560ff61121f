// Single keys through three replaceable input hooks, which KeyboardInit
// fills with routines over DOS console input.
//
// A KeyCode is the character code of an ordinary key (1 to 255) or 256 +
// the scan code of an extended key, for which the character input gives 0
// first and the scan code on the next read. Every part of the program reads
// single keys only through the hooks, directly or through GetKey,
// WaitForKey and PressAnyKey. A replacement routine must keep the hook's
// contract: KeyAvailableHook never waits and leaves the key waiting;
// ReadCharHook waits and takes one character without echo; FlushKeysHook
// drops every key waiting.
//
// DOS acts on Ctrl-C and Ctrl-Break at the key-available test (function
// 0Bh): the program then ends through its exit procedures with code 255. The
// character read (function 07h) gives Ctrl-C as the character 3.
#pragma once

#include <stdint.h>

using KeyCode = uint16_t;

constexpr KeyCode ExtendedKey = 256;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyHome = ExtendedKey + 71;
constexpr KeyCode KeyUp = ExtendedKey + 72;
constexpr KeyCode KeyPgUp = ExtendedKey + 73;
constexpr KeyCode KeyLeft = ExtendedKey + 75;
constexpr KeyCode KeyRight = ExtendedKey + 77;
constexpr KeyCode KeyEnd = ExtendedKey + 79;
constexpr KeyCode KeyDown = ExtendedKey + 80;
constexpr KeyCode KeyPgDn = ExtendedKey + 81;

using KeyAvailableRoutine = bool (*)();
using ReadCharRoutine = uint8_t (*)();
using FlushKeysRoutine = void (*)();

extern KeyAvailableRoutine KeyAvailableHook;
extern ReadCharRoutine ReadCharHook;
extern FlushKeysRoutine FlushKeysHook;

bool DosKeyAvailable();
uint8_t DosReadChar();
void DosFlushKeys();

void KeyboardInit();
KeyCode GetKey();
void WaitForKey();
void PressAnyKey();
