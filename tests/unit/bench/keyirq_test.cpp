// Keys through IRQ 1 (--key-irq on): the BIOS's INT 9 handler takes a make
// and a break code for each key and gives DOS the same keys as the direct
// path; masked or with interrupts off, no code is taken until unmasked.
#include <gtest/gtest.h>

#include <memory>

#include "bench_programs.hpp"

using namespace Bench;
using BenchTest::Program;

namespace {

std::unique_ptr<Machine> Loaded(const Program& program, const char* script, bool keyIrq) {
    MachineSettings settings = BenchTest::TestSettings(10);
    settings.KeyIrq = keyIrq;
    return BenchTest::Loaded(program, script, settings);
}

Program Jump(Program p, const std::string& to) {
    p.Emit({0xEB}).Emit({0});
    p.Bytes.back() = uint8_t(int(p.Labels[to]) - int(p.Here()));
    return p;
}

// Reads keys with function 07h forever, each character to the next screen
// cell (0 as '0').
Program KeyEcho() {
    Program p;
    p.MovAx(0xB800).Emit({0x8E, 0xC0});  // mov es, ax
    p.Emit({0x31, 0xFF});                // xor di, di
    p.Label("next").Int21(0x0700);
    p.Emit({0x3C, 0x00, 0x75, 0x02, 0xB0, '0'});  // cmp al,0 / jne +2 / mov al,'0'
    p.Emit({0xAA, 0x47});                         // stosb / inc di
    return Jump(p, "next");
}

struct EchoRun {
    std::string Screen;
    uint64_t KeyIrqs;
};

EchoRun RunEcho(const char* script, bool keyIrq) {
    auto machine = Loaded(KeyEcho(), script, keyIrq);
    machine->Run();
    EXPECT_EQ(machine->FaultMessage(), "") << script;
    EchoRun run{"", machine->Report().KeyIrqs};
    for (int column = 0; column < 20; ++column) run.Screen.push_back(char(machine->Pc.TheBios.CharAt(0, column)));
    run.Screen = run.Screen.substr(0, run.Screen.find_last_not_of(' ') + 1);
    return run;
}

// Through IRQ 1 each key is the scan codes a PC keyboard sends, one
// interrupt each, which the BIOS's INT 9 code translates with its tables:
// a key pressed and let go is two, with Shift or Ctrl held four, and a
// character no key has is typed with Alt and its number on the keypad.
TEST(KeyIrq, GivesTheSameKeysAsTheDirectPathAnInterruptPerScanCode) {
    struct Case {
        const char* Script;
        const char* Screen;
        uint64_t Irqs;
    };
    const Case cases[] = {
        {"'abc'", "abc", 6},
        {"type:'xyz' 'q'", "xyzq", 8},
        {"Enter", "\r", 2},
        {"F1 Up 'k'", "0;0Hk", 6},  // extended keys: 0, then the scan code
        {"Ctrl-C", "\x03", 4},
        {"Esc Tab Backspace", "\x1B\t\b", 6},
        {"'A:~'", "A:~", 12},
        {"'\xC3\xA9'", "\x82", 8},  // Alt, 1 3 0 on the keypad, Alt let go
    };
    for (const Case& c : cases) {
        const EchoRun off = RunEcho(c.Script, false);
        const EchoRun on = RunEcho(c.Script, true);
        EXPECT_EQ(off.Screen, c.Screen) << c.Script;
        EXPECT_EQ(on.Screen, c.Screen) << c.Script;
        EXPECT_EQ(off.KeyIrqs, 0u) << c.Script;
        EXPECT_EQ(on.KeyIrqs, c.Irqs) << c.Script;
    }
}

// Masks IRQ 1 and polls with function 0Bh, then unmasks it with interrupts
// off and spins, then turns them on and spins, then reads the key with 07h
// and ends with it. Port 64h's bit 0 (a code waits) is kept after each part.
Program MaskedThenUnmasked() {
    Program p;
    p.Emit({0xE4, 0x21, 0x0C, 0x02, 0xE6, 0x21});  // in al,21h / or al,2 / out 21h,al
    p.MovCx(20).Label("poll").Int21(0x0B00);
    p.Emit({0x08, 0x06}).AddressOf("seen");  // or [seen],al
    p.Emit({0xE2}).Emit({0});                // loop poll
    p.Bytes.back() = uint8_t(int(p.Labels["poll"]) - int(p.Here()));
    p.Emit({0xE4, 0x64, 0xA2}).AddressOf("masked");  // in al,64h / mov [masked],al
    p.Cli().Emit({0xE4, 0x21, 0x24, 0xFD, 0xE6, 0x21});  // in al,21h / and al,0FDh / out 21h,al
    p.SpinEcx(10000);
    p.Emit({0xE4, 0x64, 0xA2}).AddressOf("cli");
    p.Sti().SpinEcx(10000).Cli();
    p.Emit({0xE4, 0x64, 0xA2}).AddressOf("sti");
    p.Int21(0x0700).Emit({0xB4, 0x4C}).Int(0x21);
    p.Label("seen").Emit({0});
    for (const char* name : {"masked", "cli", "sti"}) p.Label(name).Emit({0xEE});
    return p;
}

TEST(KeyIrq, NoKeyArrivesWhileMaskedOrWithInterruptsOff) {
    const Program p = MaskedThenUnmasked();
    // The wait keeps the script from running out while the program polls.
    auto machine = Loaded(p, "'x' wait:1000", true);
    EXPECT_EQ(machine->Run(), 'x') << machine->FaultMessage();
    auto byteAt = [&](const char* name) { return machine->Pc.Mem.Read8(Linear(Machine::PspSegment, p.Labels.at(name))); };
    EXPECT_EQ(byteAt("seen"), 0) << "0Bh saw no key while IRQ 1 was masked";
    EXPECT_EQ(byteAt("masked") & 1, 1) << "the press waits in the controller";
    EXPECT_EQ(byteAt("cli") & 1, 1) << "still, with interrupts off";
    EXPECT_EQ(byteAt("sti") & 1, 0) << "press and release taken";
    EXPECT_EQ(machine->Report().KeyIrqs, 2u);
}

// Ctrl-Break through IRQ 1 (Ctrl down, Break down and up, Ctrl up: four
// interrupts) as on the direct path: 0000h read twice by 07h, the break
// acted on at 0Bh.
TEST(KeyIrq, CtrlBreakDoesWhatItDoesOnTheDirectPath) {
    Program p;
    p.SetVector(0x23, "break");
    for (int i = 0; i < 3; ++i) p.Int21(0x0700).Emit({0xA2}).AddressOf("read" + std::to_string(i));
    p.Int21(0x0B00).Exit(0);
    p.Label("break").Emit({0xA0}).AddressOf("read2");
    p.Emit({0xB4, 0x4C}).Int(0x21);
    for (int i = 0; i < 3; ++i) p.Label("read" + std::to_string(i)).Emit({0xEE});
    for (bool keyIrq : {false, true}) {
        auto machine = Loaded(p, "Ctrl-Break 'x'", keyIrq);
        EXPECT_EQ(machine->Run(), 'x') << keyIrq << " " << machine->FaultMessage();
        for (const char* read : {"read0", "read1"}) {
            EXPECT_EQ(machine->Pc.Mem.Read8(Linear(Machine::PspSegment, p.Labels.at(read))), 0) << keyIrq << read;
        }
        EXPECT_EQ(machine->Pc.TheBios.DataByte(Bios::BreakFlag) & 0x80, 0x80) << keyIrq;
        EXPECT_EQ(machine->Report().KeyIrqs, keyIrq ? 4u + 2u : 0u);
    }
}

}  // namespace
