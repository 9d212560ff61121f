// The emulated DOS: the INT 21h functions a small DOS program uses, as DOS
// defines them, over the BIOS screen, the keyboard buffer and the host
// folder of DosFiles.
//
// Console: output on handles 1 and 2 (and functions 02h, 06h, 09h) goes
// through the BIOS teletype at the cursor, with tabs expanded to the next
// multiple of 8 as DOS's console does; handle 1 may be redirected to a host
// file instead. Input: 01h, 06h, 07h, 08h, 0Ah, 0Bh, 0Ch, and 3Fh on the
// console (a whole line with echo, CR LF included). Functions that check for
// a break (01h, 02h, 08h, 09h, 0Ah, 0Bh and console output through 40h) act
// on a Ctrl-C waiting in the buffer or a Ctrl-Break pressed: the machine
// then calls the program's INT 23h and, when that returns, the function
// again. 06h and 07h do not check; 07h gives Ctrl-C as character 3. A
// Ctrl-Break empties the type-ahead buffer and leaves the word 0000h in it
// (see Keyboard): 06h and 07h read that as an extended key with scan code 0,
// and the break stays pending until a function that checks acts on it,
// maybe much later and in another screen, as on a PC.
//
// Devices opened by name (see DosFiles) and the standard handles 3 and 4,
// checked for the access they were opened with as DOS checks it: CON is
// the console as handles 0 and 1 are, but never redirected; NUL takes
// every byte and reads as the end of the file; PRN, LPTn, AUX and COMn
// act as with nothing attached (no printer port in the BIOS data area, no
// INT 14h): a write is taken up to a Ctrl-Z, as DOS writes a character
// device, a read gives 0 bytes. CLOCK$ reads as DOS's clock driver gives
// it (days since 1980, minutes, hours, hundredths, seconds), each read from
// the start of the record; a write to it would set the date and time, and
// stops the run as setting them does.
//
// Time: the date from the calendar start, advanced by the BIOS midnight
// flag; the time of day from the BIOS tick count, as DOS computes it (so it
// moves in steps of 1/18.2 s, and stops when the program stops the BIOS
// tick). Not handled: setting the date or time, other drives, FCBs, memory
// management, the process functions other than 4Ch; each of these stops the
// run with a message naming the function.
#pragma once

#include <stdint.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bios.hpp"
#include "bench/calendar.hpp"
#include "bench/files.hpp"
#include "bench/keyboard.hpp"
#include "bench/memory.hpp"

namespace Bench {

struct Dos {
    static constexpr uint8_t CtrlC = 0x03;
    // AH bits of INT 24h: the answers the handler may give.
    static constexpr uint8_t CriticalFailAllowed = 0x08;
    static constexpr uint8_t CriticalRetryAllowed = 0x10;
    static constexpr uint8_t CriticalIgnoreAllowed = 0x20;

    Dos(Memory& memory, Bios& bios, Keyboard& keyboard, DosFiles& files)
        : Mem(memory), TheBios(bios), Keys(keyboard), Files(files) {}

    void Reset(const CalendarDate& date);

    ServiceResult Int21(Cpu& cpu);

    // Called when the program asks for a key and none is waiting; the key
    // script may push keys then. Gives true when the run is to end (the
    // script is used up).
    std::function<bool()> IdleAtKeyboard;

    // Where handle 1 goes when it is redirected; null: the console.
    std::FILE* StdoutFile = nullptr;

    // The console's output routine, with tab expansion.
    void ConsoleWrite(uint8_t ch);

    // Told of each character that line input (0Ah, and 3Fh on the console)
    // echoes, once it is on the screen; null: no one is. Other console
    // output does not reach it.
    void (*LineEcho)(uint8_t ch) = nullptr;

    // DOS's own INT 24h handler, as COMMAND.COM has it: "Abort, Retry,
    // Fail?" on the console and the answer from the keyboard.
    ServiceResult CriticalPrompt(Cpu& cpu);

    // The scan code of an extended key whose 0 was read waits for the next read.
    bool ScanPending() const { return PendingScan_ >= 0; }

    // What DOS's answers depend on beside memory (the BIOS data area) and
    // the keyboard: two calls made with the same of both answer alike.
    struct QuietState {
        int PendingScan;
        bool FlushDone, LineActive, PromptShown;
        size_t Line, ConsoleLine;
        CalendarDate Date;
        bool operator==(const QuietState&) const = default;
    };
    QuietState Quiet() const {
        return {PendingScan_, FlushDone_, LineActive_, PromptShown_, Line_.size(), ConsoleLine_.size(), Date};
    }

    CalendarDate Date;
    uint64_t Calls = 0;

    Memory& Mem;
    Bios& TheBios;
    Keyboard& Keys;
    DosFiles& Files;

private:
    bool KeyWaiting() const;
    uint8_t TakeChar();
    bool BreakRequested();
    // Asks the script for keys; Done (key there, or a pending Ctrl-Break
    // when the function sees breaks), Block, or EndRun.
    ServiceResult WaitForKey(bool seesBreak);
    bool PollForKey(bool& endRun, bool seesBreak);
    ServiceResult ReadKey(Cpu& cpu, bool echo, bool checkBreak);
    ServiceResult LineInput(uint8_t room, bool& complete);
    void Echo(uint8_t ch);
    void TakeMidnight();
    uint64_t HundredthsOfDay() const;
    std::array<uint8_t, 6> ClockRecord();  // what a read of CLOCK$ gives
    ServiceResult FileCall(Cpu& cpu);
    ServiceResult WriteHandle(Cpu& cpu);
    ServiceResult ReadHandle(Cpu& cpu);
    static void Fail(Cpu& cpu, uint16_t error);
    static void Succeed(Cpu& cpu);

    int PendingScan_ = -1;     // the scan code 07h gives after the 0 of an extended key
    bool FlushDone_ = false;   // function 0Ch flushed before it blocked
    bool LineActive_ = false;  // a line input is under way across blocks
    bool PromptShown_ = false; // the critical error prompt waits for its key
    std::string Line_;
    std::string ConsoleLine_;  // what 3Fh on the console has still to give
};

}  // namespace Bench
