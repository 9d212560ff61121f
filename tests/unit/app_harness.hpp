// Running the whole program on the simulated PC: keys scheduled at
// increasing simulated moments, probes that act at chosen moments while the
// program waits, and the screen read back as rows of text and attributes.
//
// Keys are scheduled far enough apart that each one reaches the screen that
// waits for it (every menu run drops keys typed before it). A run either ends
// through Terminate, or stops where the program waits for a key after the
// last scripted one: the screen is then exactly as that wait shows it.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/interrupts.hpp"
#include "text/bounded.hpp"

namespace AppHarness {

constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t Com2 = 0x2F8;
constexpr int Columns = 80;
constexpr uint8_t Plain = 7;
constexpr uint64_t Ms = 1000;
constexpr uint64_t KeyGap = 100 * Ms;
constexpr uint16_t CtrlC = 3;
constexpr uint8_t TitleAttr = 4;
constexpr uint8_t RuleAttr = 1;
constexpr uint8_t CreditAttr = 8;
inline const std::string TitleText = "Program na cteni hodnot z cidla vlhkosti a teploty AM2302/DHT22";

template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

inline std::string Padded(std::string s) {
    s.resize(Columns, ' ');
    return s;
}

inline std::string Blanks() { return std::string(Columns, ' '); }

// A row's attributes, one character each.
inline std::string Attrs(int row) {
    std::string attrs;
    for (int col = 1; col <= Columns; ++col) attrs += char(Host::ScreenAttr(col, row));
    return attrs;
}

// The scripted keys: each KeyGap after the one before, Pause between.
inline uint64_t ScriptAt;

inline void Type(const std::vector<uint16_t>& keys) {
    for (uint16_t key : keys) Host::ScheduleKey(ScriptAt += KeyGap, key);
}

inline void Type(std::initializer_list<uint16_t> keys) { Type(std::vector<uint16_t>(keys)); }

inline void Pause(uint64_t microseconds) { ScriptAt += microseconds; }

// A break typed right behind the last scripted key: the key is taken first,
// and the break waits for the next service that checks. A Ctrl-C joins the
// buffer behind the key at its moment; a Ctrl-Break empties the buffer, so
// it comes a microsecond later, when the read that waited has the key.
inline void CtrlCBehindTheLastKey() { Host::ScheduleKey(ScriptAt, CtrlC); }
inline void CtrlBreakBehindTheLastKey() { Host::ScheduleCtrlBreak(ScriptAt + 1); }

inline void SetPorts(uint16_t com1, uint16_t com2, uint16_t com3, uint16_t com4) {
    const uint16_t words[] = {com1, com2, com3, com4};
    for (uint16_t n = 0; n < 4; ++n) Host::SetBiosWord(uint16_t(2 * n), words[n]);
}

// The program run until it waits for a key that no script gives.
inline ::testing::AssertionResult WaitsForAKey() {
    try {
        const int code = Host::RunProgram(RunApplication);
        return ::testing::AssertionFailure() << "the program ended with code " << code;
    } catch (const Host::HostStop& stop) {
        if (stop.Why == "keys exhausted") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stopped: " << stop.Why;
    }
}

// The program run to its end: its exit code, or -2 when it stopped instead.
inline int ExitCode() {
    try {
        return Host::RunProgram(RunApplication);
    } catch (const Host::HostStop& stop) {
        ADD_FAILURE() << "stopped: " << stop.Why;
        return -2;
    }
}

// Actions at chosen moments while the program waits: a handler in vector 8
// before the start, which the tick timer then calls as its previous handler
// on every eleventh tick (about every 55 ms). A probe acts once, at its
// moment or, with a condition, at the first tick from then on at which the
// condition holds.
struct Probe {
    uint64_t At;
    std::function<void()> Action;
    bool Done;
    std::function<bool()> When = nullptr;
};
inline std::vector<Probe> Probes;

inline void ProbeTick() {
    CallAsInterrupt(Host::DefaultTickHandler());
    for (Probe& probe : Probes) {
        if (probe.Done || Host::NowMicroseconds() < probe.At) continue;
        if (probe.When && !probe.When()) continue;
        probe.Done = true;
        probe.Action();
    }
}

inline void InstallProbes() {
    const FarAddress entry = HostInterruptAddress(ProbeTick);
    Host::PokeWord(8 * 4, entry.Offset);
    Host::PokeWord(8 * 4 + 2, entry.Segment);
}

// A row of attribute base with count cells of attr from column first.
inline std::string AttrsWith(uint8_t base, int first, size_t count, uint8_t attr) {
    std::string attrs(Columns, char(base));
    attrs.replace(size_t(first - 1), count, std::string(count, char(attr)));
    return attrs;
}

// The frame that the program's screens share: the title and its rule from
// column 8, row 3 empty, and the credit alone on row 25 from column 30.
inline void ExpectTheFrame() {
    EXPECT_EQ(Host::ScreenRow(1), Padded(std::string(7, ' ') + TitleText));
    EXPECT_EQ(Attrs(1), AttrsWith(Plain, 8, TitleText.size(), TitleAttr));
    EXPECT_EQ(Host::ScreenRow(2), Padded(std::string(7, ' ') + std::string(63, '=')));
    EXPECT_EQ(Attrs(2), AttrsWith(Plain, 8, 63, RuleAttr));
    EXPECT_EQ(Host::ScreenRow(3), Blanks());
    EXPECT_EQ(Attrs(3), std::string(Columns, char(Plain)));
    EXPECT_EQ(Host::ScreenRow(25), Padded(std::string(29, ' ') + "VLHKOMER"));
    EXPECT_EQ(Attrs(25), AttrsWith(Plain, 30, 8, CreditAttr));
}

// What every way out leaves: the screen empty in light grey, the cursor
// shown at the top left.
inline void ExpectPlainScreenWithTheCursorShownAtTheTop() {
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
        EXPECT_EQ(Attrs(row), std::string(Columns, char(Plain))) << row;
    }
    EXPECT_EQ(Host::CursorRow(), 0);
    EXPECT_EQ(Host::CursorColumn(), 0);
    EXPECT_EQ(Host::CursorShape(), 0x0607);
}

inline void ExpectTheTimerGivenBack() {
    EXPECT_EQ(Host::PitDivisor(), 65536u);
    const FarAddress vector8{Host::PeekWord(8 * 4), Host::PeekWord(8 * 4 + 2)};
    EXPECT_TRUE(vector8 == Host::DefaultTickHandler());
}

// A fresh machine with COM1 and COM2, a time limit instead of a wait that
// nothing ends, no keys and no probes.
inline void ResetMachine() {
    Host::Reset();
    Host::SetTimeLimit(60 * 1000 * Ms);
    SetPorts(Com1, Com2, 0, 0);
    ScriptAt = 0;
    Probes.clear();
}

}  // namespace AppHarness
