// The same requests to both drivers of the board: the host build's platform
// (the program's C++ calls) and the bench (a small DOS program on the
// emulated CPU). Each row asks one thing a PC answers in one way; both must
// give that answer, in the same words.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dosclock.hpp"
#include "platform/dosconsole.hpp"
#include "platform/filehandle.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/interrupts.hpp"
#include "platform/ports.hpp"
#include "platform/video.hpp"
#include "tests/unit/bench/bench_programs.hpp"
#include "tests/unit/bench/temp_folder.hpp"

namespace {

using BenchTest::Program;

std::string Hex4(uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string Clock(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    char text[16];
    snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hour, minute, second, hundredths);
    return text;
}

// A refusal in both drivers' words, without the bench's "at CS:IP".
std::string Refusal(const std::string& message) {
    return "stops: " + message.substr(0, message.find(" at "));
}

// ---- The bench's side ------------------------------------------------------

struct BenchRun {
    std::unique_ptr<Bench::Machine> Machine;
    int Exit = 0;
};

BenchRun RunOnBench(const Program& program, double seconds = 10) {
    BenchRun run{BenchTest::Loaded(program, nullptr, BenchTest::TestSettings(seconds)), 0};
    run.Exit = run.Machine->Run();
    return run;
}

uint16_t WordAt(const BenchRun& run, const Program& program, const std::string& label) {
    return run.Machine->Pc.Mem.Read16(Bench::Linear(Bench::Machine::PspSegment, program.Labels.at(label)));
}

// ---- The host's side ----------------------------------------------------------

struct HostPc : ::testing::Test {
    void SetUp() override { Host::Reset(); }
    void TearDown() override {
        Host::Reset();
        if (!Folder.empty()) std::filesystem::remove_all(Folder);
    }
    std::filesystem::path Folder;
};

std::string OnHost(const std::function<std::string()>& request) {
    try {
        return request();
    } catch (const Host::HostStop& stop) {
        return Refusal(stop.Why);
    }
}

// Row: the cursor of video page 1. Every BIOS keeps a cursor for each of
// its 8 text pages.
std::string CursorOnPage1Host() {
    BiosSetCursorPosition(1, 5, 7);
    return "page 1 cursor " + Hex4(Host::PeekWord(0x452));
}

std::string CursorOnPage1Bench() {
    Program p;
    p.MovAx(0x0200).MovBx(0x0100).MovDx(0x0507).Int(0x10).Exit(0);
    const BenchRun run = RunOnBench(p);
    if (run.Machine->Ending() == Bench::RunEnding::Fault) return Refusal(run.Machine->FaultMessage());
    return "page 1 cursor " + Hex4(run.Machine->Pc.TheBios.DataWord(0x52));
}

// Row: mode 3 with bit 7 set, which keeps the screen's contents.
std::string ModeKeepingScreenHost() {
    VideoStore(FarAddress{0, ColourTextSegment}, "X", 1, 0x07);
    BiosSetVideoMode(0x83);
    return "mode " + Hex4(Host::VideoMode()) + ", cell " + char(Host::ScreenChar(1, 1));
}

std::string ModeKeepingScreenBench() {
    Program p;
    p.MovAx(0xB800).Emit({0x8E, 0xC0});                    // mov es, ax
    p.Emit({0x26, 0xC6, 0x06, 0x00, 0x00, 'X'});           // mov byte [es:0], 'X'
    p.MovAx(0x0083).Int(0x10).Exit(0);
    const BenchRun run = RunOnBench(p);
    if (run.Machine->Ending() == Bench::RunEnding::Fault) return Refusal(run.Machine->FaultMessage());
    const Bench::Bios& bios = run.Machine->Pc.TheBios;
    return "mode " + Hex4(bios.DataByte(Bench::Bios::VideoMode)) + ", cell " + char(bios.CharAt(0, 0));
}

// Row: a port that nothing on the board answers.
std::string UnknownPortHost() { return "read " + Hex4(PortIn(0x99)); }

std::string UnknownPortBench() {
    Program p;
    p.Emit({0xE4, 0x99}).Exit(0);  // in al, 99h
    const BenchRun run = RunOnBench(p);
    if (run.Machine->Ending() == Bench::RunEnding::Fault) return Refusal(run.Machine->FaultMessage());
    return "read";
}

// Row: where vector 8 points before the program changes it.
std::string TimerVectorHost() {
    const FarAddress vector = GetVector(8);
    return Hex4(vector.Segment) + ":" + Hex4(vector.Offset);
}

std::string TimerVectorBench() {
    Program p;
    p.Exit(0);
    std::string error;
    Bench::Machine machine{BenchTest::TestSettings()};
    EXPECT_TRUE(machine.Load(p.Image(), error)) << error;
    return Hex4(machine.Pc.Mem.Read16(0x22)) + ":" + Hex4(machine.Pc.Mem.Read16(0x20));
}

// Row: 5 bytes with a Ctrl-Z among them, written to PRN.
constexpr char PrnBytes[] = "ab\x1A" "cd";

std::string CtrlZToPrinterHost(const std::filesystem::path& folder) {
    Host::SetFileFolder(folder.string());
    uint16_t handle = 0, written = 0;
    if (uint16_t error = HandleOpen("PRN", 1, handle)) return "open error " + std::to_string(error);
    if (uint16_t error = HandleWrite(handle, PrnBytes, 5, written)) return "write error " + std::to_string(error);
    return std::to_string(written) + " written";
}

std::string CtrlZToPrinterBench() {
    Program p;
    p.MovAx(0x3D01).Emit({0xBA}).AddressOf("prn").Int(0x21);  // open PRN for writing
    p.Emit({0x89, 0xC3});                                      // mov bx, ax
    p.MovAx(0x4000).MovCx(5).Emit({0xBA}).AddressOf("bytes").Int(0x21);
    p.Emit({0xB4, 0x4C}).Int(0x21);  // the count written as the exit code
    p.Label("prn").Emit({'P', 'R', 'N', 0});
    p.Label("bytes");
    for (int i = 0; i < 5; ++i) p.Emit({uint8_t(PrnBytes[i])});
    const BenchRun run = RunOnBench(p);
    return std::to_string(run.Exit) + " written";
}

// Row: DOS's time after 10 s with IRQ 0 masked at the PIC. DOS's clock is
// the BIOS tick count, which the BIOS's timer handler alone moves: it stands.
std::string MaskedClockHost() {
    Host::SetDateTime(2026, 12, 22, 12, 0, 0);
    PortOut(0x21, 0x01);
    Host::Advance(10'000'000);
    const DosTime time = DosGetTime();
    return Clock(time.Hour, time.Minute, time.Second, time.Hundredths);
}

std::string MaskedClockBench() {
    Program p;
    p.Emit({0xB0, 0x01, 0xE6, 0x21});  // mask IRQ 0
    p.SpinEcx(80'000'000);             // 10 s at 8 MIPS
    p.Int21(0x2C00);
    p.Emit({0x89, 0x0E}).AddressOf("cx").Emit({0x89, 0x16}).AddressOf("dx").Exit(0);
    p.Label("cx").Word(0).Label("dx").Word(0);
    const BenchRun run = RunOnBench(p, 30);
    const uint16_t cx = WordAt(run, p, "cx"), dx = WordAt(run, p, "dx");
    return Clock(uint8_t(cx >> 8), uint8_t(cx), uint8_t(dx >> 8), uint8_t(dx));
}

// Row: a Ctrl-Break, then two reads that do not check for it (function
// 07h): the word 0000h the break leaves in the BIOS buffer, as an extended
// key with scan code 0.
std::string BreakThenReadsHost() {
    Host::PushCtrlBreak();
    const uint8_t first = DosReadCharacter();
    const uint8_t second = DosReadCharacter();
    return Hex4(uint16_t(first << 8 | second));
}

std::string BreakThenReadsBench() {
    Program p;
    p.Int21(0x0700).Emit({0xA2}).AddressOf("first").Int21(0x0700).Emit({0xA2}).AddressOf("second").Exit(0);
    p.Label("first").Emit({0xEE}).Label("second").Emit({0xEE});
    BenchRun run{BenchTest::Loaded(p, "Ctrl-Break", BenchTest::TestSettings(10)), 0};
    run.Exit = run.Machine->Run();
    const uint8_t first = uint8_t(WordAt(run, p, "first")), second = uint8_t(WordAt(run, p, "second"));
    return Hex4(uint16_t(first << 8 | second));
}

// Row: a tick handler that sends its end-of-interrupt, enables interrupts
// and then takes longer than a tick. On an 8259 the next tick goes at once,
// into the handler: it runs two deep.
int Depth, Deepest;
bool Spun;

void HostTickHandler() {
    if (++Depth > Deepest) Deepest = Depth;
    PortOut(0x20, 0x20);
    if (!Spun) {
        Spun = true;
        EnableInterrupts();
        Host::Advance(75'000);
    }
    --Depth;
}

std::string ReentryHost() {
    Depth = Deepest = 0;
    Spun = false;
    SetVector(8, HostInterruptAddress(HostTickHandler));
    Host::Advance(250'000);
    return std::to_string(Deepest) + " deep";
}

std::string ReentryBench() {
    Program p;
    p.SetVector(8, "handler").Sti().SpinEcx(2'000'000).Cli().ExitWithByte("deepest");
    p.Label("handler").Emit({0x50});                                  // push ax
    p.Emit({0xFE, 0x06}).AddressOf("depth");                          // inc byte [depth]
    p.Emit({0xA0}).AddressOf("depth");                                // mov al, [depth]
    p.Emit({0x3A, 0x06}).AddressOf("deepest");                        // cmp al, [deepest]
    p.Emit({0x76, 0x03}).Emit({0xA2}).AddressOf("deepest");           // jbe +3 / mov [deepest], al
    p.Emit({0xB0, 0x20, 0xE6, 0x20});                                 // end of interrupt
    p.Emit({0x80, 0x3E}).AddressOf("spun").Emit({0x00, 0x75, 0x13});  // cmp byte [spun], 0 / jne out
    p.Emit({0xC6, 0x06}).AddressOf("spun").Emit({0x01});              // mov byte [spun], 1
    p.Sti().Emit({0x66, 0x51}).MovEcx(600'000).Emit({0x67, 0xE2, 0xFD, 0x66, 0x59});  // 75 ms, ECX kept
    p.Emit({0xFE, 0x0E}).AddressOf("depth").Emit({0x58, 0xCF});       // out: dec byte [depth] / pop ax / iret
    p.Label("depth").Emit({0}).Label("deepest").Emit({0}).Label("spun").Emit({0});
    const BenchRun run = RunOnBench(p);
    return std::to_string(run.Exit) + " deep";
}

TEST_F(HostPc, BothDriversAnswerEveryRequestAsAPcDoes) {
    Folder = BenchTest::MakeTempFolder("parity");
    const struct {
        const char* Request;
        std::function<std::string()> Host, Bench;
        std::string Pc;
    } rows[] = {
        {"INT 10h/02h on video page 1", CursorOnPage1Host, CursorOnPage1Bench, "page 1 cursor 0507"},
        {"INT 10h/00h with AL=83h", ModeKeepingScreenHost, ModeKeepingScreenBench, "mode 0003, cell X"},
        {"in from port 99h", UnknownPortHost, UnknownPortBench, "stops: unsupported I/O port: read of port 0099h"},
        {"the default INT 8 vector", TimerVectorHost, TimerVectorBench, "F000:0400"},
        {"5 bytes with a Ctrl-Z written to PRN", [this] { return CtrlZToPrinterHost(Folder); }, CtrlZToPrinterBench,
         "2 written"},
        {"IRQ 0 masked 10 s, then DOS's time", MaskedClockHost, MaskedClockBench, "12:00:00.03"},
        {"a tick handler that sends EOI, then STI", ReentryHost, ReentryBench, "2 deep"},
        {"Ctrl-Break, then function 07h twice", BreakThenReadsHost, BreakThenReadsBench, "0000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Request);
        Host::Reset();
        EXPECT_EQ(OnHost(row.Host), row.Pc);
        EXPECT_EQ(row.Bench(), row.Pc);
    }
}

}  // namespace
