// The typist (--key-every): its presses and releases on their schedule,
// whatever the program does, as codes for IRQ 1 or as keys in the buffer.
#include <gtest/gtest.h>

#include "bench_programs.hpp"
#include "bios_keyboard.hpp"

using namespace Bench;
using namespace std::chrono_literals;
using BenchTest::Program;

namespace {

constexpr uint64_t Seed = 7;
constexpr uint8_t SpaceMake = 0x39;

// The press and release moments before 'end', as the typist gives them.
std::vector<Picoseconds> Events(const TypistSettings& settings, Picoseconds end) {
    Typist typist;
    typist.Reset(settings, Seed);
    BenchTest::BiosKeyboard pc;
    std::vector<Picoseconds> events;
    while (typist.NextEvent() < end) {
        events.push_back(typist.NextEvent());
        typist.TakeDue(events.back(), pc.Keys);
    }
    return events;
}

TEST(Typist, PressesEveryPeriodAndLetsGoAHoldLater) {
    const TypistSettings settings{300ms, 100ms};
    const std::vector<Picoseconds> events = Events(settings, 30'000ms);
    ASSERT_GE(events.size(), 198u);
    EXPECT_LT(events[0], 300ms);
    for (size_t i = 0; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events[i + 1] - events[i], Typist::HoldTime) << i;
        if (i >= 2) {
            EXPECT_GE(events[i] - events[i - 2], 200ms) << i;
            EXPECT_LE(events[i] - events[i - 2], 400ms) << i;
        }
    }
    Typist none;
    none.Reset({}, Seed);
    EXPECT_EQ(none.NextEvent(), Never);
}

TEST(Typist, GivesCodesThroughIrqOrKeysStraightIntoTheBuffer) {
    const TypistSettings settings{300ms, 0s};
    for (bool throughIrq : {true, false}) {
        Typist typist;
        typist.Reset(settings, Seed);
        BenchTest::BiosKeyboard pc;
        Keyboard& keyboard = pc.Keys;
        keyboard.ThroughIrq = throughIrq;
        typist.TakeDue(1000ms, keyboard);
        const uint64_t presses = typist.Presses();
        EXPECT_GE(presses, 3u);
        if (throughIrq) {
            ASSERT_GE(keyboard.Codes.size(), 2 * presses - 1);
            EXPECT_EQ(keyboard.Codes[0].Scan, SpaceMake);
            EXPECT_EQ(keyboard.Codes[1].Scan, SpaceMake | Keyboard::BreakBit);
            EXPECT_TRUE(pc.Words().empty());
        } else {
            ASSERT_EQ(pc.Words().size(), presses);
            EXPECT_EQ(pc.Words().front(), Typist::SpaceKey);
            EXPECT_TRUE(keyboard.Codes.empty());
        }
    }
}

// A program that spins with interrupts on and never asks for a key: the
// typist's keys come anyway, each press and release an IRQ 1.
TEST(Typist, TypesWhileTheProgramIsBusy) {
    Program spin;
    spin.Sti().Emit({0x40, 0xEB, 0xFD});  // sti / inc ax / jmp back
    const TypistSettings settings{300ms, 50ms};
    const std::vector<Picoseconds> events = Events(settings, 2000ms);
    for (bool keyIrq : {true, false}) {
        MachineSettings machineSettings = BenchTest::TestSettings(2);
        machineSettings.KeyIrq = keyIrq;
        machineSettings.Typing = settings;
        machineSettings.StallSeed = Seed;
        machineSettings.Keys.reset();  // no key script to wait for the keyboard
        auto machine = BenchTest::Loaded(spin, nullptr, machineSettings);
        EXPECT_EQ(machine->Run(), ExitCodeTimeLimit) << machine->FaultMessage();
        const RunReport report = machine->Report();
        EXPECT_EQ(report.TypedKeys, (events.size() + 1) / 2) << keyIrq;
        EXPECT_EQ(report.KeyIrqs, keyIrq ? events.size() : 0u);
        EXPECT_EQ(machine->Pc.TheBios.KeyWordsWaiting(), (events.size() + 1) / 2) << keyIrq;
    }
}

}  // namespace

// A program slower at taking a key than the typist is at pressing one: the
// buffer would never be empty, and a key script that waits for an empty
// one would wait for good. The typist lets its presses pass while the
// script has a step due, so the script goes on and ends the run.
TEST(Typist, NeverStarvesAKeyScript) {
    Program slow;
    slow.Sti().Emit({0xB4, 0x07, 0xCD, 0x21,  // mov ah,7 / int 21h: take a key
                     0xBA, 0x14, 0x00,        // mov dx,20
                     0xB9, 0xFF, 0xFF,        // mov cx,0FFFFh
                     0xE2, 0xFE,              // loop $ (about 0.65 s in all at 2 MIPS)
                     0x4A, 0x75, 0xF8,        // dec dx / jnz to mov cx
                     0xEB, 0xEF});            // jmp to mov ah,0
    MachineSettings settings = BenchTest::TestSettings(60);
    settings.Mips = 2;
    settings.Typing = {300ms, 0s};
    settings.StallSeed = Seed;
    auto machine = BenchTest::Loaded(slow, "wait:5000 'x' wait:5000", settings);
    machine->Run();
    const RunReport report = machine->Report();
    EXPECT_EQ(report.Ending, RunEnding::EndOfKeyScript) << machine->FaultMessage();
    EXPECT_GE(report.TypedKeys, 10u);
    EXPECT_LT(report.EmulatedSeconds, 30);
}
