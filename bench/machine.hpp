// The emulated PC: a 386-class CPU (Unicorn) in real mode with a megabyte of
// memory, the devices, the BIOS and DOS of the bench, and the loop that runs
// a .COM program in emulated time.
//
// Time: each executed instruction takes 1 / --mips microseconds (counted a
// block at a time, a port access at its own instruction), each I/O port
// access --io-ns more (1 us unless told), each DOS (INT 21h) or video BIOS (INT 10h) service
// ServiceCostUs. IRQ 0 is
// requested at every rising edge of the PIT's channel 0 and delivered at an
// instruction boundary when the interrupt flag is set and the PIC has no
// IRQ 0 in service (the previous one had its end-of-interrupt).
//
// Idle skipping: when the program only waits (it blocks in a DOS key read,
// halts, or reaches the same block again with the same registers and the
// same memory, no port access and no service with an effect in between),
// nothing can change until an interrupt, so time jumps to the next event:
// the next IRQ 0 that can be delivered, the end of a key-script wait, or the
// time limit, the start of a stall. Every interrupt handler still runs. "The same memory": every
// byte written since the previous pass holds its old value again (a loop
// that calls functions rewrites its stack with the same values). Limits: the
// x87 registers are not compared, and a loop that writes more than
// Memory::LogMost distinct bytes a pass is never taken for idle. After a
// tick, the pass that proves the loop idle again is kept (see KeptPass):
// it runs on a second CPU whose hook sees the reads, and at the next ticks
// the same pass from the same state is done without running it (its
// writes made, its instructions, time and DOS calls counted), so a wait
// costs the ticks' handlers and a pass whenever something it reads changed.
//
// The small CPU: plain blocks (moves, arithmetic, jumps, calls, string
// moves, ports, int n) run on the bench's own interpreter (FastCpu), which
// calls the same hooks; Unicorn runs from the first block it cannot. Every
// figure is as with every block in Unicorn (PCSIM_EMULATOR_ONLY).
//
// Stalls (--stall): a slice ends at the next stall's start as at a tick;
// there the clock jumps by the stall's length with no instruction run, and
// the timer edges in it raise IRQ 0 after it (see bench/stalls.hpp).
//
// Strictness: the program starts with junk in the high words of the 32-bit
// registers and in the memory behind its image; an access outside the
// megabyte, a CPU exception without a handler, an unsupported port or service
// stops the run with a message naming the instruction's address.
#pragma once

#include <stdint.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/blocks.hpp"
#include "bench/board.hpp"
#include "bench/critical.hpp"
#include "bench/dht22.hpp"
#include "bench/dos.hpp"
#include "bench/fastcpu.hpp"
#include "bench/files.hpp"
#include "bench/idle.hpp"
#include "bench/keyboard.hpp"
#include "bench/keyscript.hpp"
#include "bench/memory.hpp"
#include "bench/pic.hpp"
#include "bench/pit.hpp"
#include "bench/recorder.hpp"
#include "bench/stalls.hpp"
#include "bench/storepath.hpp"
#include "bench/tickprofiler.hpp"
#include "bench/typist.hpp"
#include "bench/time.hpp"
#include "bench/uart.hpp"

struct uc_struct;
struct uc_context;

namespace Bench {

constexpr int ExitCodeTimeLimit = 124;
constexpr int ExitCodeBenchFault = 125;

// What the command line wires to a serial port: the machine attaches the
// peripheral of that kind (a DHT22, the pull-up alone, or nothing).
enum class Wiring { None, Open, Dht22 };

struct MachineSettings {
    double Mips = 8;
    uint32_t IoNs = 1000;  // nanoseconds an I/O port access takes
    uint32_t BiosTick = 0;  // instructions the BIOS's INT 8 runs more before its end-of-interrupt
    std::array<uint16_t, 4> Ports{0x3F8, 0, 0, 0};
    std::array<Wiring, 4> Wirings{Wiring::Dht22, Wiring::None, Wiring::None, Wiring::None};
    Dht22Settings Sensor;
    // Per port: answers recorded from a real sensor, played by its DHT22.
    std::array<std::shared_ptr<const Capture>, 4> Captures;
    CalendarDate Date = std::chrono::year{2000} / 1 / 1;
    int Hour = 0, Minute = 0, Second = 0;
    std::filesystem::path Drive = ".";
    int64_t DiskFree = -1;
    std::optional<std::vector<KeyStep>> Keys;  // none: keys come from the front end
    Picoseconds Until = Never;
    DiskSchedule Disk;       // the drive's disk out, write-protected or swapped
    std::string StdoutPath;  // handle 1 redirected to this host file
    uint64_t JunkSeed = 0x5EED;
    std::vector<StallSeries> Stalls;  // --stall: each its own series
    uint64_t StallSeed = 1;
    bool KeyIrq = false;  // --key-irq: keys reach the BIOS through IRQ 1 and its INT 9 handler
    TypistSettings Typing;  // --key-every: the Space bar pressed whatever the program does
    bool KeepIdlePasses = true;  // an idle loop's pass done without running it where it would do the same (the tests compare)
    bool FastBlocks = true;  // plain blocks run on the bench's own small CPU (the tests compare)
    bool RepeatPasses = true;  // a loop's passes on it that repeat exactly are counted, not run (the tests compare)
    std::string Pc;       // --pc: the profile's name, "" without one
};

// How a run ended.
enum class RunEnding {
    NotEnded,        // running, or not run yet
    ProgramExit,     // the program ended, or DOS ended it (its Ctrl-C or divide-error handler)
    CriticalAbort,   // the program's INT 24h handler answered abort
    TimeLimit,       // the emulated time reached --until
    EndOfKeyScript,  // the program waited at the keyboard with the key script used up
    Quit,            // the front end ended the run
    Signal,          // the bench was told to stop (SIGTERM, SIGHUP, SIGINT): see StopSignal
    Fault,           // the bench stopped the run: FaultMessage() says why
};

// The ending in the words of the run report ("time limit"); none for NotEnded.
std::string_view EndingWords(RunEnding ending);

struct RunReport {
    int ExitCode = 0;
    RunEnding Ending = RunEnding::NotEnded;
    double EmulatedSeconds = 0;
    uint64_t Instructions = 0;
    uint32_t PitDivisorAtExit = 0;
    bool Int8Restored = false;
    std::array<int, 4> McrAtExit{};
    uint64_t Ticks = 0;       // IRQ 0 deliveries
    uint64_t BiosTicks = 0;   // calls of the BIOS's timer handler
    uint32_t SensorRequests = 0, EarlyRequests = 0, UnpoweredRequests = 0;
    uint64_t TickInstructionsMedian = 0, TickInstructionsMax = 0;
    uint64_t IdleSkips = 0;
    double SkippedSeconds = 0;
    uint64_t DosCalls = 0;
    uint64_t CriticalErrors = 0;                // INT 24h calls
    std::array<uint64_t, 4> CriticalAnswers{};  // by the handler's AL: ignore, retry, abort, fail
    int Snapshots = 0;
    int CursorRow = 1, CursorColumn = 1;  // from 1, at the end of the run
    bool CursorShown = true;
    int FilesOpenAtExit = 0;  // handles still open on files when the run ended
    HighReadMargins HighReads;  // all sensors' answers
    uint32_t IoNs = 1000;       // the settings the run had
    uint32_t BiosTick = 0;
    Dht22Timing SensorTiming = Dht22Timing::Nominal;  // of the modelled sensors
    uint64_t Stalls = 0;  // the CPU stopped by --stall
    double StalledSeconds = 0;
    uint64_t KeyIrqs = 0;  // IRQ 1 deliveries (--key-irq on)
    std::string Pc;        // --pc, "" without it
    std::vector<std::string> Unwritten;  // the outputs the run could not write whole, and why
    uint64_t TypedKeys = 0;  // presses of --key-every
};

class Machine;

// What drives an interactive run: called between slices of emulation to pace
// it to real time, draw the screen and feed keys. Gives false to end the run.
struct FrontEnd {
    virtual ~FrontEnd() = default;
    virtual bool Pace(Machine& machine) = 0;
};

class Machine {
public:
    static constexpr uint16_t PspSegment = 0x0800;
    static constexpr size_t MaxComBytes = 0xFF00;  // 64 KiB less the PSP
    static constexpr uint32_t ServiceCostUs = Bench::ServiceCostUs;
    static constexpr uint32_t FewestIoNs = 50, MostIoNs = 10000;
    static constexpr Picoseconds PaceSlice = std::chrono::milliseconds{10};

    explicit Machine(const MachineSettings& settings);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Checks and loads a .COM image; false with a message when it is not one.
    bool Load(const std::vector<uint8_t>& image, std::string& error);
    static bool CheckComImage(const std::vector<uint8_t>& image, std::string& error);

    // Runs to the end: the program's exit, the time limit, the end of the key
    // script, a fault, or the front end's quit. Gives the exit code.
    int Run();

    RunReport Report() const;
    const std::string& FaultMessage() const { return Fault_; }
    // "" or why the file that receives handle 1 did not get every byte the
    // program wrote (a full disk).
    std::string StdoutProblem() const;
    RunEnding Ending() const { return Ending_; }

    Picoseconds Now() const { return Instructions_ * InstructionPs_ + ExtraPs_; }
    uint64_t Instructions() const { return Instructions_; }
    uint64_t KeptPasses() const { return KeptPasses_; }  // idle passes done without running them
    uint64_t RepeatedPasses() const { return RepeatedPasses_; }  // a loop's passes on the small CPU counted, not run

    std::function<void()> OnSnap;  // the key script's snap
    FrontEnd* Front = nullptr;
    // A signal number set from a signal handler (0: none): the run ends at
    // the next stop of the emulation, as on F12, with exit code 128 + the
    // signal, so that the files written at the end are whole.
    const volatile std::sig_atomic_t* StopSignal = nullptr;

    Board Pc;  // everything but the processor
    std::array<std::shared_ptr<Dht22>, 4> Sensors;
    std::array<std::unique_ptr<HighReadCounter>, 4> HighReadCounters;  // one per sensor
    std::optional<KeyScript> Script;
    MachineSettings Settings;
    int SnapshotCount = 0;

    // Hooks, called from the CPU emulator.
    void HookBlock(uint64_t address, uint32_t size);
    void HookBiosTimer();  // a block at the entry of the BIOS's timer handler
    void HookInterrupt(uint32_t number);
    uint32_t HookIn(uint32_t port, int size);
    void HookOut(uint32_t port, int size, uint32_t value);
    void HookWrite(uint64_t address, int size, int64_t value);
    bool HookUnmapped(int type, uint64_t address, int size);

private:
    enum class Stop { None, Deadline, Exit, Fault, KeyboardWait, Idle, EndRun, Exception };

    Stop CheckBlock(uint64_t address);
    void FinishBlock(uint64_t next = UINT64_MAX);
    void FinishRunning(uint64_t next);
    void AtPortStep();
    void AtInterruptStep(uint32_t number, const Cpu& cpu);
    void TickReturned();
    void ReadCpu(Cpu& cpu);
    void WriteCpu(const Cpu& cpu);
    void ReadFrameRegisters(Cpu& cpu);
    void WriteFrameRegisters(const Cpu& cpu);
    std::string Where() const;  // CS:IP of the current instruction
    uint16_t CurrentIp(uint16_t cs) const;
    void SyncIp();    void StopWith(Stop why);
    void FaultStop(const std::string& message);
    void UpdateStopAt();
    void StopBefore(Picoseconds next);
    Picoseconds NextEventAt_ = Never;  // what UpdateStopAt found last
    // The next moment something outside the CPU happens: while it runs
    // (WAITING false), or while the program only waits (a jump's end).
    Picoseconds NextEvent(bool waiting) const { return Pc.Events.Next(waiting); }
    bool DeliverIrq(Cpu& cpu);
    bool KeyIrqWaiting() const { return Pc.KeyIrq && Pc.ThePic.CanDeliver(KeyIrq); }
    void PushInterrupt(Cpu& cpu, uint8_t vector, uint16_t returnIp);
    void NativeService(int vector, Cpu& cpu);
    void RaiseCritical(Cpu& cpu, uint16_t ip);
    void CriticalReturn(Cpu& cpu);
    void RecoverFromException();
    bool JumpToNextEvent();
    bool IdleAtKeyboard();
    void Finish(int code, RunEnding ending);

    uc_struct* Uc_ = nullptr;
    Cpu Known_;  // the registers as ReadCpu found them, while KnownValid_
    bool KnownValid_ = false;
    uc_context* InitialContext_ = nullptr;
    Picoseconds InstructionPs_{125'000};
    Picoseconds PortAccessPs_ = std::chrono::microseconds{1};
    uint64_t Instructions_ = 0;
    Picoseconds ExtraPs_{};
    uint64_t StopAt_ = 0;
    Stop Stop_ = Stop::None;
    bool WatchInterruptFlag_ = false;
    uint64_t KeyIrqs_ = 0;
    uint8_t ExceptionVector_ = 0;
    uint16_t ExceptionIp_ = 0;
    uint64_t CurrentLinear_ = 0;  // the instruction running, or the block about to start
    // The block running: its instructions count from BlockStart_ on; the
    // count moves to each port access's instruction and to the block's end.
    CodeBlocks Blocks_;
    const CodeBlock* Running_ = nullptr;
    uint64_t BlockStart_ = 0;
    uint32_t PortsSeen_ = 0;
    bool RunningRewritten_ = false;  // a store went into the running block's bytes
    int ExitCode_ = 0;
    bool Ended_ = false;
    RunEnding Ending_ = RunEnding::NotEnded;
    std::string Fault_;

    Stalls Stalls_;  // --stall: the moments the CPU stops
    Typist Typist_;  // --key-every

    // The machine's own sources of future events, beside the board's
    // timer: the stalls, the typist, the time limit, the front end's pacing
    // and the key script (machine_time.cpp).
    std::array<EventFunctions, 5> Events_;
    void DefineEventSources();
    void ScheduleEventSources();

    IdleDetector Idle_{Pc.Mem};  // the loop check of idle skipping

    // A pass of an idle loop kept (machine_idle.cpp): what it read before it
    // wrote it, what it wrote, its instructions, time and DOS calls, and the
    // state it started from, so that the same pass from the same state can
    // be done without running it.
    struct KeptPass {
        bool Valid = false;
        uint64_t Point = 0;  // where the pass starts and ends (linear)
        IdleDetector::Registers Registers{};
        std::vector<std::pair<uint32_t, uint8_t>> Reads;
        std::vector<uint32_t> Written;
        std::vector<uint8_t> Values;  // of Written, as the pass left them
        uint64_t Instructions = 0;
        Picoseconds Extra{};
        uint64_t DosCalls = 0;
        Dos::QuietState DosState{};
        bool BreakPressed = false;
        size_t KeyCodes = 0;
        Picoseconds ScriptResumes = Never;
        std::pair<size_t, size_t> ScriptPosition{};
        uint64_t CodeStores = 0;
        IdleDetector::State IdleBefore, IdleAfter;
    };
    enum class Keeping { Off, Waiting, Recording };
    void ReadRegisters(IdleDetector::Registers& registers);
    void StartKeeping(uint64_t address);
    void StartRecording();
    void KeepPassRead(uint32_t address);
    void KeepServiceInputs(uint8_t vector, const Cpu& cpu);
    void FinishKeeping();
    bool DoKeptPass();
    void CopyContext(uc_struct* from, uc_struct* to);
    uc_struct* Main_ = nullptr;
    uc_struct* Tracker_ = nullptr;  // a second CPU on the same memory, with a hook on reads
    uc_context* Context_ = nullptr;
    StorePath TrackerStores_;  // the tracking CPU's fast stores
    StorePath& ActiveStores() { return Uc_ == Tracker_ ? TrackerStores_ : Stores_; }
    // Whether code has run on the page of 'address' (on either CPU: the
    // pages CodePages_ marks; every page where the pages are not followed).
    bool HoldsCode(uint64_t address) const {
        return address >= MemoryBytes || CodePages_[address >> 12] || !Stores_.Follows();
    }
    uint64_t TrackerCodeStores_ = 0;  // CodeStores_ when the tracking CPU last ran
    KeptPass Kept_;
    Keeping Keeping_ = Keeping::Off;
    bool KeptArmed_ = false;     // this slice may do the kept pass at its point
    bool AfterIdleJump_ = false;  // the slice before ended in an idle jump
    uint64_t KeepPoint_ = 0;
    uint16_t KeepSs_ = 0;
    uint32_t KeepSp_ = 0;
    uint64_t KeepStartInstructions_ = 0, KeepStartCalls_ = 0;
    Picoseconds KeepStartExtra_{};
    std::vector<uint32_t> Touched_;  // per byte: the epoch of the pass that read or wrote it first
    std::vector<uint32_t> WrittenIn_;  // per byte: the epoch of the pass that wrote it
    uint32_t Epoch_ = 0;
    uint64_t CodeStores_ = 0;  // stores into pages that hold code
    // The bench's own writes into memory during a pass to keep: as the
    // pass's stores.
    struct KeptWrites final : Memory::WriteWatcher {
        explicit KeptWrites(Machine& machine) : M(machine) {}
        void Wrote(uint32_t linear) override { M.KeepPassWrite(linear); }
        Machine& M;
    };
    KeptWrites KeptWrites_{*this};
    void KeepPassWrite(uint32_t address);
    uint64_t KeptPasses_ = 0;
    // The point and stack of the last IRQ 0 delivered.
    uint64_t DeliveredAt_ = 0;
    uint16_t DeliveredSs_ = 0;
    uint32_t DeliveredSp_ = 0;
    bool DeliveredTick_ = false;

    // Each slice runs on the small CPU as far as its blocks are plain
    // (machine_fast.cpp). It calls the same hooks as the emulator; they
    // read and write the registers through FastView() while it runs.
    struct FastBus final : FastCpu::Bus {
        explicit FastBus(Machine& machine) : M(machine) {}
        void Store(uint32_t linear, int size, uint32_t value) override { M.FastStore(linear, size, value); }
        void Unmapped(bool write, uint32_t linear, int size) override {
            ++M.FastMarks_;
            M.HookUnmapped(write ? UnmappedWrite : UnmappedRead, linear, size);
        }
        void Load(uint32_t linear, int size) override { M.HookRead(linear, size); }
        uint32_t In(uint16_t port, int size) override {
            ++M.FastMarks_;
            return M.HookIn(port, size);
        }
        void Out(uint16_t port, int size, uint32_t value) override {
            ++M.FastMarks_;
            M.HookOut(port, size, value);
        }
        bool Stopped() override { return M.Stop_ != Stop::None; }
        Machine& M;
    };
    bool RunFast(Cpu& cpu, bool tracking);
    void FastStore(uint32_t linear, int size, uint32_t value);
    bool SeeStore(uint64_t address, int size, int64_t value);
    static const int UnmappedRead, UnmappedWrite;  // Unicorn's kinds of access
    int RunEmulator(const Cpu& cpu, bool tracking);
    void ReadStack(uint16_t& ss, uint32_t& esp);
    // The blocks as the emulator CPUs cut them: the longest at an address
    // (the tracking CPU's hook on reads ends a few sooner). One table for
    // both, so that a pass run to be kept has the blocks of the same pass
    // run at the next tick.
    FastCpu Fast_{Pc.Mem};
    std::array<uint8_t, 256> CodePages_{};  // per 4 KiB page: a block has started there (for Memory::CodePages)
    void RemoveTranslations(uc_struct* uc);
    FastBus FastBus_{*this};
    // While a slice runs there: its registers, and the same as a Cpu for
    // the hooks (made when one asks after they changed; what a hook
    // writes there goes back into them).
    FastCpu::Regs* FastRegs_ = nullptr;
    const FastCpu::Block* FastBlock_ = nullptr;  // the block HookBlock is told of
    mutable Cpu FastView_;
    mutable bool FastStale_ = false;
    Cpu& FastView() const {
        if (FastStale_) {
            FastCpu::Into(*FastRegs_, FastView_);
            FastStale_ = false;
        }
        return FastView_;
    }
    uint64_t FastBlocks_ = 0;  // blocks run on the small CPU
    // A loop's pass on the small CPU that came back to its first block with
    // the registers it had there, having stored nothing that changed memory
    // and reached nothing outside the CPU (no port, no int n, no hook but
    // the idle check's): every pass after it is the same, so the passes
    // until a hook would do something else are counted without running
    // them (machine_fast.cpp).
    struct Repeat {
        static constexpr int MostBlocks = 8;
        const FastCpu::Block* Blocks[MostBlocks] = {};  // the pass so far, from its first block
        int Count = 0;
        FastCpu::Regs Regs{};     // at its first block
        uint64_t Marks = 0;       // FastMarks_ there
        uint64_t CodeWrites = 0;  // writes into code there
        IdleDetector::State Idle;  // the idle check there, when the pass before was the same (IdleKnown)
        bool IdleKnown = false;
    };
    Repeat Repeat_;
    // Counts what a repeated pass must not have had: a store that changed
    // memory, a port access, an int n, a block whose hook did more than
    // count it and look at it for the idle check.
    uint64_t FastMarks_ = 0;
    uint64_t RepeatedPasses_ = 0;
    void WatchRepeat(const FastCpu::Block* block, const FastCpu::Regs& regs, uint64_t codeWrites);
    void RepeatPasses();
    uint64_t EmulatorBlocks_ = 0;  // blocks run on the emulator
    // The emulator's registers are Held_ exactly: nothing ran on it since
    // they were written.
    bool RegistersHeld_ = false;
    Cpu Held_;

public:
    void HookRead(uint64_t address, int size);
    uint64_t FastBlocks() const { return FastBlocks_; }

private:
    StorePath Stores_;

    TickProfiler Ticks_;  // IRQ 0 deliveries, and their instructions to the iret
    // Calls of the BIOS's INT 8 handler, counted as they start (not read
    // from 0040:006C, which the program may set and which starts again at
    // midnight).
    uint64_t BiosTimerCalls_ = 0;

    CriticalState Critical_;  // INT 24h: the call its handler decides, the counts

    std::FILE* Stdout_ = nullptr;
    bool Trace_ = false;  // PCSIM_TRACE: each return of the emulator on stderr
};

}  // namespace Bench
