// The emulated megabyte as the DOS and BIOS services see it, and the CPU
// registers they take and give. The machine maps the same bytes into the
// CPU emulator, so what a service writes the program reads at once.
//
// Writes through Memory count the changes they make (a write of the value
// already there is no change): idle skipping relies on that count.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace Bench {

constexpr uint32_t MemoryBytes = 0x100000;

inline uint32_t Linear(uint16_t segment, uint32_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (MemoryBytes - 1);
}

struct Memory {
    Memory() : Bytes(MemoryBytes, 0) {}

    uint8_t Read8(uint32_t linear) const { return Bytes[linear & (MemoryBytes - 1)]; }
    uint16_t Read16(uint32_t linear) const {
        return uint16_t(Read8(linear) | Read8(linear + 1) << 8);
    }
    uint32_t Read32(uint32_t linear) const {
        return uint32_t(Read16(linear)) | uint32_t(Read16(linear + 2)) << 16;
    }
    void Write8(uint32_t linear, uint8_t value) {
        linear &= MemoryBytes - 1;
        if (Watcher) Watcher->Wrote(linear);
        uint8_t& cell = Bytes[linear];
        if (cell != value) {
            Note(linear);
            cell = value;
            ++Changes;
            if (CodePages && CodePages[linear >> 12]) ++CodeChanges;
        }
    }
    // While a log is set, the first change of each byte keeps the byte's
    // value from before: the machine compares memory with it later.
    void Note(uint32_t linear) {
        if (!Log || Noted[linear]) return;
        if (Log->size() >= LogMost) {
            LogOverflow = true;
            return;
        }
        Noted[linear] = 1;
        Log->emplace_back(linear, Bytes[linear]);
    }
    // Starts a new log (or none).
    void SetLog(std::vector<std::pair<uint32_t, uint8_t>>* log) {
        if (Log) {
            for (const auto& entry : *Log) Noted[entry.first] = 0;
            Log->clear();
        }
        Log = log;
        LogOverflow = false;
    }
    void Write16(uint32_t linear, uint16_t value) {
        Write8(linear, uint8_t(value));
        Write8(linear + 1, uint8_t(value >> 8));
    }
    void Write32(uint32_t linear, uint32_t value) {
        Write16(linear, uint16_t(value));
        Write16(linear + 2, uint16_t(value >> 16));
    }
    // An ASCIZ string of at most 'most' characters at segment:offset.
    std::string ReadString(uint16_t segment, uint16_t offset, size_t most = 128) const;

    std::vector<uint8_t> Bytes;
    uint64_t Changes = 0;
    // Told of every byte the bench's own code writes (an interrupt frame, a
    // service's result), which the CPU's hooks do not see; null: no one.
    struct WriteWatcher {
        virtual void Wrote(uint32_t linear) = 0;
    };
    WriteWatcher* Watcher = nullptr;
    // Per 4 KiB page, 1 where code has run (the machine keeps it; null:
    // none kept): the changes the bench's own writes make there count in
    // CodeChanges.
    const uint8_t* CodePages = nullptr;
    uint64_t CodeChanges = 0;
    static constexpr size_t LogMost = 64;
    std::vector<std::pair<uint32_t, uint8_t>>* Log = nullptr;
    std::vector<uint8_t> Noted = std::vector<uint8_t>(MemoryBytes, 0);  // a byte each: read at every store while a log is set
    bool LogOverflow = false;
};

// The registers a service reads and writes; the machine copies them from and
// back to the CPU around each call.
struct Cpu {
    uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0, Esi = 0, Edi = 0, Ebp = 0, Esp = 0;
    uint32_t Eip = 0, Eflags = 0x0202;
    uint16_t Cs = 0, Ds = 0, Es = 0, Ss = 0, Fs = 0, Gs = 0;

    static constexpr uint32_t CarryFlag = 0x0001;
    static constexpr uint32_t ZeroFlag = 0x0040;
    static constexpr uint32_t TrapFlag = 0x0100;
    static constexpr uint32_t InterruptFlag = 0x0200;

    uint16_t Ax() const { return uint16_t(Eax); }
    uint16_t Bx() const { return uint16_t(Ebx); }
    uint16_t Cx() const { return uint16_t(Ecx); }
    uint16_t Dx() const { return uint16_t(Edx); }
    uint8_t Al() const { return uint8_t(Eax); }
    uint8_t Ah() const { return uint8_t(Eax >> 8); }
    uint8_t Bh() const { return uint8_t(Ebx >> 8); }
    uint8_t Ch() const { return uint8_t(Ecx >> 8); }
    uint8_t Cl() const { return uint8_t(Ecx); }
    uint8_t Dh() const { return uint8_t(Edx >> 8); }
    uint8_t Dl() const { return uint8_t(Edx); }

    // The 16-bit services keep the high words of the 32-bit registers.
    static void Set16(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
    void SetAx(uint16_t v) { Set16(Eax, v); }
    void SetBx(uint16_t v) { Set16(Ebx, v); }
    void SetCx(uint16_t v) { Set16(Ecx, v); }
    void SetDx(uint16_t v) { Set16(Edx, v); }
    void SetAl(uint8_t v) { Eax = (Eax & 0xFFFFFF00u) | v; }
    void SetAh(uint8_t v) { Eax = (Eax & 0xFFFF00FFu) | uint32_t(v) << 8; }
    void SetFlag(uint32_t flag, bool on) { Eflags = on ? (Eflags | flag) : (Eflags & ~flag); }
    bool Flag(uint32_t flag) const { return Eflags & flag; }
};

// What a service call came to.
struct ServiceResult {
    enum Kind {
        Done,      // finished, and something may have changed
        Pure,      // finished, and nothing the program can see has changed
        Block,     // waits for a key: run the call again when one may be there
        Exit,      // the program ended with Code
        Break,     // DOS acts on Ctrl-C: call INT 23h, then the call again
        Critical,  // a critical error: call INT 24h, then act on its answer (DosFiles::Critical says which)
        EndRun,    // the key script is used up: end as at the time limit
        Fault,     // a service the bench does not provide: Message names it
    };
    Kind What = Done;
    uint8_t Code = 0;
    std::string Message;

    static ServiceResult Ok() { return {}; }
    static ServiceResult Unchanged() { return {Pure, 0, {}}; }
    static ServiceResult Unsupported(std::string message) { return {Fault, 0, std::move(message)}; }
};

std::string Hex(uint32_t value, int digits);

}  // namespace Bench
