// Typing in the terminal as the PC's keyboard gives it: Alt keys as
// extended keys, escape sequences as their keys, characters beyond ASCII in
// code page 437 or refused, bytes of another character set as keys of their
// own, and a burst longer than the BIOS buffer held back until there is room.
#include <gtest/gtest.h>

#include <string>

#include "bench/typing.hpp"
#include "bios_keyboard.hpp"

using namespace Bench;

namespace {

std::deque<int> Bytes(const std::string& text) {
    std::deque<int> bytes;
    for (char ch : text) bytes.push_back(uint8_t(ch));
    return bytes;
}

struct Translated {
    std::vector<int> Keys;
    int Refused;
    size_t Left;  // codes that wait for the rest of their sequence
};

Translated Translate(std::deque<int> typed, bool burstOver) {
    std::deque<int> keys;
    const int refused = TranslateTyped(typed, keys, burstOver);
    return {{keys.begin(), keys.end()}, refused, typed.size()};
}

constexpr int EscKey = 0x011B, Up = 0x4800, F1 = 0x3B00, F5 = 0x3F00, F10 = 0x4400;

// One burst of what the terminal gave, once it is over: every key of it
// kept, whatever comes before it.
TEST(Typing, TerminalCodesBecomeTheKeysOfAPc) {
    struct Case {
        const char* What;
        std::deque<int> Typed;
        std::vector<int> Keys;
        int Refused;
    } cases[] = {
        {"letters and Enter", Bytes("ab\r"), {'a', 'b', 0x1C0D}, 0},
        {"Ctrl-C, Tab, Backspace", Bytes("\x03\t\x7F"), {0x2E03, 0x0F09, 0x0E08}, 0},
        {"Ctrl-@ with its scan code, not the break's 0000h", {0, 'a'}, {0x0300, 'a'}, 0},
        {"Ctrl-backslash is Ctrl-Break, Ctrl-] quits", Bytes("a\x1C" "b\x1D"),
         {'a', Typed::Break, 'b', Typed::Quit}, 0},
        {"keys curses knew, a break and a quit", {Typed::Word(Up), Typed::Break, 'q', Typed::Quit},
         {Up, Typed::Break, 'q', Typed::Quit}, 0},

        {"Esc alone", Bytes("\x1B"), {EscKey}, 0},
        {"Esc twice", Bytes("\x1B\x1B"), {EscKey, EscKey}, 0},
        {"Alt-D: not Esc and D", Bytes("\x1B" "d"), {0x2000}, 0},
        {"Alt-X, Alt-1, Alt-0, Alt--, Alt-=", Bytes("\x1BX\x1B" "1\x1B" "0\x1B-\x1B="),
         {0x2D00, 0x7800, 0x8100, 0x8200, 0x8300}, 0},
        {"Alt-O at the end of the burst", Bytes("\x1BO"), {0x1800}, 0},
        {"Esc and a key with no Alt code: both", Bytes("\x1B;x"), {EscKey, ';', 'x'}, 0},
        {"Esc and Enter", Bytes("\x1B\r"), {EscKey, 0x1C0D}, 0},
        {"Esc and Ctrl-backslash", Bytes("\x1B\x1C"), {EscKey, Typed::Break}, 0},
        {"Esc and a key curses knew", {0x1B, Typed::Word(Up)}, {EscKey, Up}, 0},
        {"Esc and a character beyond ASCII", Bytes("\x1B\xC3\xA9"), {EscKey, 0x82}, 0},
        {"Esc and '[' at the end: no sequence", Bytes("\x1B["), {EscKey, '['}, 0},
        {"a sequence broken off by Enter", Bytes("\x1B[2\r"), {EscKey, '[', '2', 0x1C0D}, 0},

        {"xterm's arrows and Home", Bytes("\x1B[A\x1BOA\x1B[H"), {Up, Up, 0x4700}, 0},
        {"VT220's Ins, Del, PgUp, PgDn", Bytes("\x1B[2~\x1B[3~\x1B[5~\x1B[6~"), {0x5200, 0x5300, 0x4900, 0x5100}, 0},
        {"F1 three ways, F5, F10", Bytes("\x1BOP\x1B[11~\x1B[[A\x1B[15~\x1B[21~"), {F1, F1, F1, F5, F10}, 0},
        {"F11 and F12 that terminfo did not know", Bytes("\x1B[23~x\x1B[24~"), {Typed::Break, 'x', Typed::Quit}, 0},
        {"an unknown sequence: dropped whole", Bytes("\x1B[99~a"), {'a'}, 1},
        {"a modified arrow: unknown", Bytes("\x1B[1;5Ab"), {'b'}, 1},
        {"an unknown SS3 key", Bytes("\x1BOzc"), {'c'}, 1},

        {"a character of code page 437", Bytes("\xC3\xA9"), {0x82}, 0},  // e acute
        {"the degree sign", Bytes("\xC2\xB0" "C"), {0xF8, 'C'}, 0},
        {"one with none: refused whole", Bytes("\xE2\x82\xAC!"), {'!'}, 1},  // the euro sign
        {"Latin-1 e acute keeps the keys after it", Bytes("\xE9" "ab"), {0x82, 'a', 'b'}, 0},
        {"Latin-1 pound and degree signs", Bytes("\xA3\xB0"), {0x9C, 0xF8}, 0},
        {"Latin-1 with no code page 437 character", Bytes("\xA4x"), {'x'}, 1},  // the currency sign
        {"a lone continuation byte", Bytes("\x80y"), {'y'}, 1},
        {"an overlong form is no UTF-8", Bytes("\xC0\xA9"), {}, 2},
        {"a lead cut by the lead of another", Bytes("\xC4\xC3\xA9"), {0x8E, 0x82}, 0},  // Latin-1 A diaeresis
        {"a sequence cut short at the end of the burst", Bytes("\xE2\x82"), {0x83}, 1},
    };
    for (const Case& c : cases) {
        const Translated t = Translate(c.Typed, true);
        EXPECT_EQ(t.Keys, c.Keys) << c.What;
        EXPECT_EQ(t.Refused, c.Refused) << c.What;
        EXPECT_EQ(t.Left, 0u) << c.What;
    }
}

// Within a burst a sequence not complete yet waits for its rest; when a
// byte comes that cannot go on with it, or the burst is over, its bytes are
// keys of their own.
TEST(Typing, AnIncompleteSequenceWaitsOnlyWhileTheBurstGoesOn) {
    struct Case {
        const char* What;
        std::string First, Then;  // before and after a read of the terminal
        std::vector<int> KeysFirst, Keys;
    } cases[] = {
        {"a character cut between two reads", "a\xC3", "\xA9", {'a'}, {'a', 0x82}},
        {"a byte that cannot go on with it", "\xE9", "b", {}, {0x82, 'b'}},
        {"an escape sequence cut between two reads", "\x1B[2", "3~", {}, {Typed::Break}},
        {"Esc O and its key in the next read", "\x1BO", "A", {}, {Up}},
    };
    for (const Case& c : cases) {
        std::deque<int> typed = Bytes(c.First), keys;
        EXPECT_EQ(TranslateTyped(typed, keys, false), 0) << c.What;
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), c.KeysFirst) << c.What;
        for (int byte : Bytes(c.Then)) typed.push_back(byte);
        TranslateTyped(typed, keys, false);
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), c.Keys) << c.What;
        EXPECT_TRUE(typed.empty()) << c.What;
    }
}

TEST(Typing, ABurstLongerThanTheBufferGoesInAsTheProgramReads) {
    const std::string pasted = "C:\\DATA\\LOGS\\MEASURE.CSV\r";
    std::deque<int> typed = Bytes(pasted), keys;
    TranslateTyped(typed, keys, true);
    BenchTest::BiosKeyboard pc;
    std::string read;
    for (int round = 0; round < 5 && (!keys.empty() || !pc.Words().empty()); ++round) {
        FeedKeys(keys, pc.Keys);
        EXPECT_LE(pc.Words().size(), Keyboard::BufferKeys);
        while (pc.Words().size() > 5) read += char(pc.Take());  // the program takes a few keys between two feeds
    }
    for (uint16_t key : pc.Words()) read += char(key);
    EXPECT_EQ(read, pasted) << "every key, the Enter too, in order";
}

TEST(Typing, CtrlBreakEmptiesTheBufferAndLeavesItsZeroWord) {
    BenchTest::BiosKeyboard pc;
    std::deque<int> keys{'a', 'b', Typed::Break, 'c'};
    FeedKeys(keys, pc.Keys);
    EXPECT_EQ(pc.Words(), (std::vector<uint16_t>{Keyboard::BreakWord, 'c'}));
    EXPECT_TRUE(pc.Keys.BreakPressed);
}

// The quit is the front end's: nothing of it, nor after it, reaches the PC.
TEST(Typing, AQuitStaysForTheFrontEnd) {
    BenchTest::BiosKeyboard pc;
    std::deque<int> keys{'a', Typed::Quit, 'b'};
    FeedKeys(keys, pc.Keys);
    EXPECT_EQ(pc.Words(), std::vector<uint16_t>{'a'});
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{Typed::Quit, 'b'}));
}

}  // namespace
