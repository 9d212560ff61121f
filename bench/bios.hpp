// The emulated BIOS: its data area at 40h, its code segment at F000h, the
// colour text screen at B800h with the teletype output that DOS's console
// uses, and the video service (INT 10h functions 00h, 01h, 02h, 03h, 0Eh).
//
// Every vector starts at a four-byte stub in the BIOS segment, sti, int n,
// iret; the machine serves the int n of a stub itself, so a program that
// calls a saved vector ends up in the bench's service. Vector 8 is the
// exception: real x86 code that counts the tick at 0040:006C (with the
// midnight roll-over at 1800B0h ticks), calls INT 1Ch, spends the extra
// instructions it is told to (what a real BIOS does more in its tick, with
// interrupts masked), sends the end-of-interrupt and returns. With the
// keyboard interrupt on (--key-irq on) vector 9 is real code too: it reads
// the keyboard controller's scan codes, translates them with the ROM's
// tables and puts the key word into the type-ahead buffer at 001Eh-003Dh
// (head at 001Ah, tail at 001Ch), which DOS reads. CountTick is that count and roll-over in
// C++, for a machine that runs its handlers as host functions. The code in
// the BIOS segment is assembled from bench/rom/rom.s; its entry points are
// at the offsets below, which the build checks against its labels.
//
// Not handled: output to video pages other than 0, modes other than 80x25 text,
// scrolling windows, reading characters back through the BIOS.
#pragma once

#include <stdint.h>

#include <stddef.h>

#include <array>
#include <vector>

#include "bench/memory.hpp"
#include "bench/pcfacts.hpp"

namespace Bench {

struct Bios {
    static constexpr uint16_t DataSegment = 0x0040;
    static constexpr uint16_t CodeSegment = 0xF000;
    static constexpr uint16_t TimerHandlerOffset = 0x0400;
    // Where DOS's INT 24h frame returns to: an int the machine serves itself
    // (it acts on the handler's answer), and the device header that BP:SI
    // points to on the handler's entry (a block device's).
    static constexpr uint16_t KeyHandlerOffset = 0x0600;
    static constexpr uint16_t CriticalReturnOffset = 0x0500;
    static constexpr uint16_t DiskDeviceHeaderOffset = 0x0510;
    static constexpr uint16_t VideoSegment = 0xB800;
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    static constexpr int TextPages = 8;
    static constexpr uint8_t BlankAttribute = 0x07;

    // Offsets in the data area.
    static constexpr uint16_t ComPorts = 0x00;
    static constexpr uint16_t Equipment = 0x10;
    static constexpr uint16_t ShiftState = 0x17;
    static constexpr uint16_t KeyBufferHead = 0x1A;
    static constexpr uint16_t KeyBufferTail = 0x1C;
    static constexpr uint16_t KeyBufferStart = 0x1E;
    static constexpr uint16_t KeyBufferEnd = 0x3E;
    static constexpr uint16_t MemoryKb = 0x13;
    static constexpr uint16_t VideoMode = 0x49;
    static constexpr uint16_t ScreenColumns = 0x4A;
    static constexpr uint16_t PageBytes = 0x4C;
    static constexpr uint16_t CursorPositions = 0x50;
    static constexpr uint16_t CursorShape = 0x60;
    static constexpr uint16_t ActivePage = 0x62;
    static constexpr uint16_t CrtcPort = 0x63;
    static constexpr uint16_t TickCount = 0x6C;
    static constexpr uint16_t MidnightFlag = 0x70;
    static constexpr uint16_t BreakFlag = 0x71;
    static constexpr uint16_t ScreenRowsLess1 = 0x84;

    static constexpr uint32_t TicksPerDay = 0x1800B0;
    static constexpr uint16_t DefaultCursorShape = 0x0607;
    static constexpr uint16_t CursorHiddenBit = 0x2000;  // in the shape: bit 5 of the start line

    explicit Bios(Memory& memory) : Mem(memory) {}

    // Fills the vectors, the data area, the code segment and a blank screen;
    // the timer handler runs tickWork instructions more before its
    // end-of-interrupt; keyHandler puts the keyboard handler at vector 9.
    void Reset(const std::array<uint16_t, 4>& comPorts, uint32_t ticksSinceMidnight, uint32_t tickWork = 0,
               bool keyHandler = false);
    // The type-ahead buffer at 001Eh-003Dh, head at 001Ah, tail at 001Ch,
    // the one buffer of the keyboard: the BIOS's INT 9 code fills it (or the
    // bench, with the key interrupt off), DOS reads it. It holds 15 words
    // (one slot always left free).
    bool FirstKeyWord(uint16_t& key) const;  // the oldest, left in; false when empty
    bool TakeKeyWord(uint16_t& key);         // the oldest, taken out
    bool PutKeyWord(uint16_t key);           // at the tail; false when full
    size_t KeyWordsWaiting() const;
    std::vector<uint16_t> KeyWords() const;  // the words waiting, oldest first
    void ClearKeyWords();

    // The ROM's tables of key words (scan codes 00h-58h, set 1, a US
    // layout) by shift state, as its INT 9 code reads them: 0 where a key
    // gives no word; and the keypad key of a digit, as Alt and the keypad
    // type a character by its number.
    enum class KeyState { Plain, Shift, Ctrl, Alt };
    static constexpr int KeyTableScans = 0x59;
    static constexpr int KeypadFirstScan = 0x47;
    static uint16_t TableKeyWord(KeyState state, uint8_t scan);
    static int KeypadDigitKey(int digit);
    static constexpr uint32_t MostTickWork = 100000;

    // One tick of the timer handler: the count at 006Ch goes up by one, and
    // on reaching a day's ticks it starts again at 0 and the midnight flag
    // at 0070h is set (DOS clears it when it moves its date on).
    void CountTick();
    // The first tick count at which DOS shows a second of the day, not the
    // hundredths before it (DOS's time is the count times 65,536 / PitClockHz).
    static uint32_t FirstTickOf(uint32_t secondOfDay) {
        return uint32_t((uint64_t(secondOfDay) * PitClockHz + 65535) / 65536);
    }
    uint32_t TickCountNow() const { return DataWord(TickCount) | uint32_t(DataWord(TickCount + 2)) << 16; }

    static uint16_t StubOffset(uint8_t vector) { return uint16_t(vector * 4); }
    // The vector whose stub's int instruction is at segment:offset, or -1.
    static int StubVectorAt(uint16_t segment, uint16_t offset);
    uint32_t DefaultVector(uint8_t vector) const;  // segment << 16 | offset

    uint16_t DataWord(uint16_t offset) const { return Mem.Read16(Linear(DataSegment, offset)); }
    void SetDataWord(uint16_t offset, uint16_t value) { Mem.Write16(Linear(DataSegment, offset), value); }
    uint8_t DataByte(uint16_t offset) const { return Mem.Read8(Linear(DataSegment, offset)); }
    void SetDataByte(uint16_t offset, uint8_t value) { Mem.Write8(Linear(DataSegment, offset), value); }

    // Screen cells, 0-based.
    uint8_t CharAt(int row, int column) const;
    uint8_t AttrAt(int row, int column) const;
    int CursorRow() const { return DataByte(CursorPositions + 1); }
    int CursorColumn() const { return DataByte(CursorPositions); }
    void SetCursor(int row, int column);

    void SetMode(uint8_t mode);  // clears the screen unless bit 7 is set
    // Teletype output: the character at the cursor (its attribute kept),
    // CR, LF, BS, BEL ignored, wrapping after column 80 and scrolling the
    // whole screen up with blank cells of attribute 7 at the bottom.
    void Teletype(uint8_t ch);
    void ScrollUp();

    ServiceResult Int10(Cpu& cpu);

    Memory& Mem;
    bool KeyHandlerOn = false;
};

}  // namespace Bench
