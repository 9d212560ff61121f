// The key script: its tokens, and its timing in a run (it advances only
// when the program is idle at the keyboard, waits in emulated time, and
// ends the run when it is used up).
#include <gtest/gtest.h>

#include "bench/keyscript.hpp"
#include "bench_programs.hpp"

using namespace Bench;
using namespace std::chrono_literals;
using BenchTest::Program;

namespace {

TEST(KeyScriptParse, ReadsEveryKindOfToken) {
    struct Case {
        const char* Script;
        std::vector<KeyStep> Steps;
    };
    const Case cases[] = {
        {"", {}},
        {"Enter", {{KeyStep::Key, 0x1C0D, "", 0}}},
        {"  esc   F10 ", {{KeyStep::Key, 0x011B, "", 0}, {KeyStep::Key, 0x4400, "", 0}}},
        {"Up Down Left Right", {{KeyStep::Key, 0x4800, "", 0}, {KeyStep::Key, 0x5000, "", 0},
                                {KeyStep::Key, 0x4B00, "", 0}, {KeyStep::Key, 0x4D00, "", 0}}},
        {"Home End PgUp PgDn", {{KeyStep::Key, 0x4700, "", 0}, {KeyStep::Key, 0x4F00, "", 0},
                                {KeyStep::Key, 0x4900, "", 0}, {KeyStep::Key, 0x5100, "", 0}}},
        {"Tab Backspace F1", {{KeyStep::Key, 0x0F09, "", 0}, {KeyStep::Key, 0x0E08, "", 0},
                              {KeyStep::Key, 0x3B00, "", 0}}},
        {"Ctrl-C Ctrl-Break", {{KeyStep::Key, 0x2E03, "", 0}, {KeyStep::CtrlBreak, 0, "", 0}}},
        {"'a b'", {{KeyStep::Text, 0, "a b", 0}}},
        {"'it''s'", {{KeyStep::Text, 0, "it's", 0}}},
        {"type:'LOG.CSV' Enter", {{KeyStep::Type, 0, "LOG.CSV", 0}, {KeyStep::Key, 0x1C0D, "", 0}}},
        {"wait:1500 snap", {{KeyStep::Wait, 0, "", 1500}, {KeyStep::Snap, 0, "", 0}}},
        // Beyond ASCII a character is one key, its code page 437 code.
        {"'mereni \u00E9t\u00E9'", {{KeyStep::Text, 0, "mereni \x82t\x82", 0}}},
        {"type:'\u00C4\u00DF'", {{KeyStep::Type, 0, "\x8E\xE1", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<KeyStep> steps;
        std::string error;
        ASSERT_TRUE(ParseKeyScript(c.Script, steps, error)) << c.Script << ": " << error;
        EXPECT_EQ(steps, c.Steps) << c.Script;
    }
}

TEST(KeyScriptParse, NamesTheBadToken) {
    struct Case {
        const char* Script;
        const char* Named;
    };
    const Case cases[] = {{"Enter Bogus", "Bogus"}, {"wait:", "wait:"}, {"wait:12x", "wait:12x"},
                          {"'open", "quote"}, {"F11", "F11"},
                          {"'\u20AC'", "no character of code page 437"},  // the euro sign
                          {"'\xE9t'", "no character of code page 437"}};   // not UTF-8
    for (const Case& c : cases) {
        std::vector<KeyStep> steps;
        std::string error;
        EXPECT_FALSE(ParseKeyScript(c.Script, steps, error)) << c.Script;
        EXPECT_NE(error.find(c.Named), std::string::npos) << error;
    }
}

// A program that reads keys with function 07h forever and shows each
// character at the next screen cell, leaving 0 as '0' and the rest as they
// are: 07h blocks, so the program is idle at the keyboard at each call.
Program KeyEcho(uint8_t readFunction) {
    Program p;
    p.MovAx(0xB800).Emit({0x8E, 0xC0});  // mov es, ax
    p.Emit({0x31, 0xFF});                // xor di, di
    p.Label("next").Int21(uint16_t(readFunction << 8));
    if (readFunction == 0x06) {
        // 06h with DL = FFh polls: loop while no key (ZF set).
        p.Bytes.resize(p.Bytes.size() - 5);
        p.MovDx(0x00FF).MovAx(0x0600).Int(0x21).Emit({0x74, 0xF6});  // jz next
    }
    p.Emit({0x3C, 0x00, 0x75, 0x02, 0xB0, '0'});  // cmp al,0 / jne +2 / mov al,'0'
    p.Emit({0xAA, 0x47});                         // stosb / inc di (keep the attribute)
    p.Emit({0xEB}).Emit({0});                     // jmp next (patched below)
    int8_t back = int8_t(int(p.Labels["next"]) - int(p.Here()));
    p.Bytes.back() = uint8_t(back);
    return p;
}

struct ScriptRun {
    std::vector<Picoseconds> Snaps;
    std::string Screen;
    int Exit = -1;
};

ScriptRun RunScript(const std::string& script, uint8_t readFunction = 0x07) {
    MachineSettings settings = BenchTest::TestSettings(100);
    std::vector<KeyStep> steps;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, steps, error)) << error;
    settings.Keys = steps;
    Machine machine(settings);
    EXPECT_TRUE(machine.Load(KeyEcho(readFunction).Image(), error)) << error;
    ScriptRun run;
    machine.OnSnap = [&] { run.Snaps.push_back(machine.Now()); };
    run.Exit = machine.Run();
    EXPECT_EQ(machine.FaultMessage(), "");
    for (int column = 0; column < 20; ++column) run.Screen.push_back(char(machine.Pc.TheBios.CharAt(0, column)));
    run.Screen = run.Screen.substr(0, run.Screen.find_last_not_of(' ') + 1);
    return run;
}

TEST(KeyScriptTiming, WaitsInEmulatedTimeFromWhereTheScriptReachesTheWait) {
    for (uint8_t function : {uint8_t(0x07), uint8_t(0x06)}) {
        ScriptRun run = RunScript("wait:500 snap wait:1500 snap", function);
        ASSERT_EQ(run.Snaps.size(), 2u);
        // The program reaches the keyboard within its first microseconds.
        EXPECT_GE(run.Snaps[0], 500ms) << int(function);
        EXPECT_LT(run.Snaps[0], 501ms) << int(function);
        EXPECT_GE(run.Snaps[1] - run.Snaps[0], 1500ms) << int(function);
        EXPECT_LT(run.Snaps[1] - run.Snaps[0], 1501ms) << int(function);
        EXPECT_EQ(run.Exit, ExitCodeTimeLimit) << "the script is used up";
    }
}

TEST(KeyScriptTiming, KeysArriveOneAtEachIdleMoment) {
    struct Case {
        const char* Script;
        const char* Screen;
    };
    const Case cases[] = {
        {"'abc'", "abc"},
        {"type:'xyz' 'q'", "xyzq"},
        {"Enter F1 'k'", "\r0;k"},  // F1: 0 then its scan code 3Bh
        {"'a' wait:100 'b' snap 'c'", "abc"},
        {"Ctrl-C", "\x03"},         // 07h gives Ctrl-C as character 3
    };
    for (const Case& c : cases) {
        ScriptRun run = RunScript(c.Script);
        EXPECT_EQ(run.Screen, c.Screen) << c.Script;
        EXPECT_EQ(run.Exit, ExitCodeTimeLimit) << c.Script;
    }
}

TEST(KeyScriptTiming, EndsTheRunWhenUsedUpAndTheProgramWaitsAgain) {
    ScriptRun run = RunScript("");
    EXPECT_EQ(run.Exit, ExitCodeTimeLimit);
    EXPECT_EQ(run.Screen, "");
}

TEST(KeyScriptTiming, SnapsLeftWhenTheProgramEndsAreTakenOfItsLastScreen) {
    std::vector<KeyStep> steps;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("wait:1000 snap 'ab' snap Enter", steps, error)) << error;
    KeyScript script(steps);
    int snaps = 0;
    EXPECT_EQ(script.FinishAfterEnd([&snaps] { ++snaps; }), 3u) << "the wait, the text and Enter";
    EXPECT_EQ(snaps, 2);
    EXPECT_TRUE(script.UsedUp());
}

}  // namespace
