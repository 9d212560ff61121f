// Typing in the terminal as the PC's keyboard gives it: Alt keys as
// extended keys, characters beyond ASCII in code page 437 or not at all,
// and a burst longer than the BIOS buffer held back until there is room.
#include <gtest/gtest.h>

#include <string>

#include "bench/typing.hpp"

using namespace Bench;

namespace {

std::deque<int> Bytes(const std::string& text) {
    std::deque<int> bytes;
    for (char ch : text) bytes.push_back(uint8_t(ch));
    return bytes;
}

std::vector<int> Keys(std::deque<int> typed) {
    std::deque<int> keys;
    TranslateTyped(typed, keys);
    return {keys.begin(), keys.end()};
}

TEST(Typing, TerminalCodesBecomeTheKeysOfAPc) {
    struct Case {
        const char* What;
        std::deque<int> Typed;
        std::vector<int> Keys;
    } cases[] = {
        {"letters and Enter", Bytes("ab\r"), {'a', 'b', 0x1C0D}},
        {"Esc alone", Bytes("\x1B"), {0x011B}},
        {"Esc twice", Bytes("\x1B\x1B"), {0x011B, 0x011B}},
        {"Alt-D: not Esc and D", Bytes("\x1B" "d"), {0x2000}},
        {"Alt-X, Alt-1, Alt-0", Bytes("\x1BX\x1B" "1\x1B" "0"), {0x2D00, 0x7800, 0x8100}},
        {"Alt with a key that has no extended code: nothing", Bytes("\x1B;x"), {'x'}},
        {"Ctrl-C, Tab, Backspace", Bytes("\x03\t\x7F"), {0x2E03, 0x0F09, 0x0E08}},
        {"a character of code page 437", Bytes("\xC3\xA9"), {0x82}},        // e acute
        {"the degree sign", Bytes("\xC2\xB0" "C"), {0xF8, 'C'}},
        {"one with none: dropped whole", Bytes("\xE2\x82\xAC!"), {'!'}},  // the euro sign
        {"keys curses knew, and a break", {Typed::Word(0x4800), Typed::Break, 'q'}, {0x4800, Typed::Break, 'q'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(c.Typed), c.Keys) << c.What;

    // A character cut between two reads of the terminal waits for its rest.
    std::deque<int> typed = Bytes("a\xC3"), keys;
    TranslateTyped(typed, keys);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), std::vector<int>{'a'});
    typed.push_back(0xA9);
    TranslateTyped(typed, keys);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{'a', 0x82}));
}

TEST(Typing, ABurstLongerThanTheBufferGoesInAsTheProgramReads) {
    const std::string pasted = "C:\\DATA\\LOGS\\MEASURE.CSV\r";
    std::deque<int> typed = Bytes(pasted), keys;
    TranslateTyped(typed, keys);
    Keyboard keyboard;
    std::string read;
    for (int round = 0; round < 5 && (!keys.empty() || !keyboard.Keys.empty()); ++round) {
        FeedKeys(keys, keyboard);
        EXPECT_LE(keyboard.Keys.size(), Keyboard::BufferKeys);
        while (keyboard.Keys.size() > 5) {  // the program takes a few keys between two feeds
            read += char(keyboard.Keys.front());
            keyboard.Keys.pop_front();
        }
    }
    for (uint16_t key : keyboard.Keys) read += char(key);
    EXPECT_EQ(read, pasted) << "every key, the Enter too, in order";
}

TEST(Typing, CtrlBreakEmptiesTheBufferAndLeavesItsZeroWord) {
    Keyboard keyboard;
    std::deque<int> keys{'a', 'b', Typed::Break, 'c'};
    FeedKeys(keys, keyboard);
    EXPECT_EQ(std::vector<uint16_t>(keyboard.Keys.begin(), keyboard.Keys.end()),
              (std::vector<uint16_t>{Keyboard::BreakWord, 'c'}));
    EXPECT_TRUE(keyboard.BreakPressed);
}

}  // namespace
