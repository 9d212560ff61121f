// Typing in the terminal as the PC's keyboard gives it: Alt keys as
// extended keys, escape sequences as their keys, characters beyond ASCII in
// code page 437 or refused, bytes of another character set as keys of their
// own, and a burst longer than the BIOS buffer held back until there is room.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bench/typing.hpp"
#include "bios_keyboard.hpp"

using namespace Bench;

namespace {

std::deque<TerminalCode> Bytes(const std::string& text) {
    std::deque<TerminalCode> bytes;
    for (char ch : text) bytes.push_back(TerminalCode::Of(uint8_t(ch)));
    return bytes;
}
TerminalCode Byte(uint8_t byte) { return TerminalCode::Of(byte); }
TerminalCode Known(Key key) { return TerminalCode::Of(key); }

// A list of keys with the key words written as numbers.
struct AKey {
    AKey(uint16_t word) : Value(Key::Of(word)) {}
    AKey(Key key) : Value(key) {}
    Key Value;
};
std::deque<Key> KeysOf(std::initializer_list<AKey> keys) {
    std::deque<Key> list;
    for (const AKey& key : keys) list.push_back(key.Value);
    return list;
}

struct Translated {
    std::deque<Key> Keys;
    int Refused;
    size_t Left;  // codes that wait for the rest of their sequence
};

Translated Translate(std::deque<TerminalCode> typed, bool burstOver) {
    std::deque<Key> keys;
    const int refused = TranslateTyped(typed, keys, burstOver);
    return {keys, refused, typed.size()};
}

constexpr Key EscKey = Key::Of(0x011B), Up = Key::Of(0x4800), F1 = Key::Of(0x3B00), F5 = Key::Of(0x3F00),
              F10 = Key::Of(0x4400), Break = Key::CtrlBreak(), Quit = Key::Quit();

// One burst of what the terminal gave, once it is over: every key of it
// kept, whatever comes before it.
TEST(Typing, TerminalCodesBecomeTheKeysOfAPc) {
    struct Case {
        const char* What;
        std::deque<TerminalCode> Typed;
        std::deque<Key> Keys;
        int Refused;
    } cases[] = {
        {"letters and Enter", Bytes("ab\r"), KeysOf({'a', 'b', 0x1C0D}), 0},
        {"Ctrl-C, Tab, Backspace", Bytes("\x03\t\x7F"), KeysOf({0x2E03, 0x0F09, 0x0E08}), 0},
        {"Ctrl-@ with its scan code, not the break's 0000h", {Byte(0), Byte('a')}, KeysOf({0x0300, 'a'}), 0},
        {"Ctrl-backslash is Ctrl-Break, Ctrl-] quits", Bytes("a\x1C" "b\x1D"),
         KeysOf({'a', Break, 'b', Quit}), 0},
        {"keys curses knew, a break and a quit", {Known(Up), Known(Break), Byte('q'), Known(Quit)},
         KeysOf({Up, Break, 'q', Quit}), 0},

        {"Esc alone", Bytes("\x1B"), KeysOf({EscKey}), 0},
        {"Esc twice", Bytes("\x1B\x1B"), KeysOf({EscKey, EscKey}), 0},
        {"Alt-D: not Esc and D", Bytes("\x1B" "d"), KeysOf({0x2000}), 0},
        {"Alt-X, Alt-1, Alt-0, Alt--, Alt-=", Bytes("\x1BX\x1B" "1\x1B" "0\x1B-\x1B="),
         KeysOf({0x2D00, 0x7800, 0x8100, 0x8200, 0x8300}), 0},
        {"Alt-O at the end of the burst", Bytes("\x1BO"), KeysOf({0x1800}), 0},
        {"Esc and a key with no Alt code: both", Bytes("\x1B;x"), KeysOf({EscKey, ';', 'x'}), 0},
        {"Esc and Enter", Bytes("\x1B\r"), KeysOf({EscKey, 0x1C0D}), 0},
        {"Esc and Ctrl-backslash", Bytes("\x1B\x1C"), KeysOf({EscKey, Break}), 0},
        {"Esc and a key curses knew", {Byte(0x1B), Known(Up)}, KeysOf({EscKey, Up}), 0},
        {"Esc and a character beyond ASCII", Bytes("\x1B\xC3\xA9"), KeysOf({EscKey, 0x82}), 0},
        {"Esc and '[' at the end: no sequence", Bytes("\x1B["), KeysOf({EscKey, '['}), 0},
        {"a sequence broken off by Enter", Bytes("\x1B[2\r"), KeysOf({EscKey, '[', '2', 0x1C0D}), 0},

        {"xterm's arrows and Home", Bytes("\x1B[A\x1BOA\x1B[H"), KeysOf({Up, Up, 0x4700}), 0},
        {"VT220's Ins, Del, PgUp, PgDn", Bytes("\x1B[2~\x1B[3~\x1B[5~\x1B[6~"),
         KeysOf({0x5200, 0x5300, 0x4900, 0x5100}), 0},
        {"F1 three ways, F5, F10", Bytes("\x1BOP\x1B[11~\x1B[[A\x1B[15~\x1B[21~"), KeysOf({F1, F1, F1, F5, F10}), 0},
        {"F11 and F12 that terminfo did not know", Bytes("\x1B[23~x\x1B[24~"), KeysOf({Break, 'x', Quit}), 0},
        {"an unknown sequence: dropped whole", Bytes("\x1B[99~a"), KeysOf({'a'}), 1},
        {"a modified arrow: unknown", Bytes("\x1B[1;5Ab"), KeysOf({'b'}), 1},
        {"an unknown SS3 key", Bytes("\x1BOzc"), KeysOf({'c'}), 1},

        {"a character of code page 437", Bytes("\xC3\xA9"), KeysOf({0x82}), 0},  // e acute
        {"the degree sign", Bytes("\xC2\xB0" "C"), KeysOf({0xF8, 'C'}), 0},
        {"one with none: refused whole", Bytes("\xE2\x82\xAC!"), KeysOf({'!'}), 1},  // the euro sign
        {"Latin-1 e acute keeps the keys after it", Bytes("\xE9" "ab"), KeysOf({0x82, 'a', 'b'}), 0},
        {"Latin-1 pound and degree signs", Bytes("\xA3\xB0"), KeysOf({0x9C, 0xF8}), 0},
        {"Latin-1 with no code page 437 character", Bytes("\xA4x"), KeysOf({'x'}), 1},  // the currency sign
        {"a lone continuation byte", Bytes("\x80y"), KeysOf({'y'}), 1},
        {"an overlong form is no UTF-8", Bytes("\xC0\xA9"), {}, 2},
        {"a lead cut by the lead of another", Bytes("\xC4\xC3\xA9"), KeysOf({0x8E, 0x82}), 0},  // Latin-1 A diaeresis
        {"a sequence cut short at the end of the burst", Bytes("\xE2\x82"), KeysOf({0x83}), 1},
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
        std::deque<Key> KeysFirst, Keys;
    } cases[] = {
        {"a character cut between two reads", "a\xC3", "\xA9", KeysOf({'a'}), KeysOf({'a', 0x82})},
        {"a byte that cannot go on with it", "\xE9", "b", {}, KeysOf({0x82, 'b'})},
        {"an escape sequence cut between two reads", "\x1B[2", "3~", {}, {Break}},
        {"Esc O and its key in the next read", "\x1BO", "A", {}, {Up}},
    };
    for (const Case& c : cases) {
        std::deque<TerminalCode> typed = Bytes(c.First);
        std::deque<Key> keys;
        EXPECT_EQ(TranslateTyped(typed, keys, false), 0) << c.What;
        EXPECT_EQ(keys, c.KeysFirst) << c.What;
        const std::deque<TerminalCode> then = Bytes(c.Then);
        typed.insert(typed.end(), then.begin(), then.end());
        TranslateTyped(typed, keys, false);
        EXPECT_EQ(keys, c.Keys) << c.What;
        EXPECT_TRUE(typed.empty()) << c.What;
    }
}

TEST(Typing, ABurstLongerThanTheBufferGoesInAsTheProgramReads) {
    const std::string pasted = "C:\\DATA\\LOGS\\MEASURE.CSV\r";
    std::deque<TerminalCode> typed = Bytes(pasted);
    std::deque<Key> keys;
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
    std::deque<Key> keys = KeysOf({'a', 'b', Break, 'c'});
    FeedKeys(keys, pc.Keys);
    EXPECT_EQ(pc.Words(), (std::vector<uint16_t>{Keyboard::BreakWord, 'c'}));
    EXPECT_TRUE(pc.Keys.BreakPressed);
}

// The quit is the front end's: nothing of it, nor after it, reaches the PC.
TEST(Typing, AQuitStaysForTheFrontEnd) {
    BenchTest::BiosKeyboard pc;
    std::deque<Key> keys = KeysOf({'a', Quit, 'b'});
    FeedKeys(keys, pc.Keys);
    EXPECT_EQ(pc.Words(), std::vector<uint16_t>{'a'});
    EXPECT_EQ(keys, KeysOf({Quit, 'b'}));
}

}  // namespace
