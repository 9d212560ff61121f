// The text screen on the simulated PC's colour text memory: PutText clips to
// the 80 x 25 screen and stores nothing off it, ClearRow and ClearRows clear
// exactly the rows on the screen that they are given, the cursor position is
// clamped to the last column and row, control characters show as glyphs, and
// the mode and cursor shapes reach the BIOS. Every drawing test starts from a
// screen filled with a sentinel cell, so that a stray store shows anywhere.
#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <string>

#include "console/screen.hpp"
#include "platform/host/hostcontrol.hpp"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr uint32_t TextMemory = 0xB8000;
constexpr uint8_t SentinelChar = 0xB1;
constexpr uint8_t SentinelAttr = 0x5A;
constexpr uint8_t TextAttr = 0x1E;
constexpr uint8_t ClearAttr = 0x4F;

struct Cell {
    uint8_t Char;
    uint8_t Attr;
    bool operator==(const Cell& other) const { return Char == other.Char && Attr == other.Attr; }
};

using Screen = std::array<std::array<Cell, Columns + 1>, Rows + 1>;  // [row][column], 1-based

// Straight into the text memory, so that the sentinel does not depend on the
// module under test.
void FillWithSentinel() {
    for (uint32_t cell = 0; cell < uint32_t(Columns * Rows); ++cell) {
        Host::PokeWord(TextMemory + cell * 2, uint16_t(SentinelAttr << 8 | SentinelChar));
    }
}

Screen SentinelScreen() {
    Screen s{};
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Columns; ++col) s[row][col] = Cell{SentinelChar, SentinelAttr};
    }
    return s;
}

Screen Shown() {
    Screen s{};
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Columns; ++col) {
            s[row][col] = Cell{Host::ScreenChar(col, row), Host::ScreenAttr(col, row)};
        }
    }
    return s;
}

// Every cell compared, with the first difference named.
::testing::AssertionResult SameScreen(const Screen& expected, const Screen& actual) {
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Columns; ++col) {
            const Cell& e = expected[row][col];
            const Cell& a = actual[row][col];
            if (!(e == a)) {
                return ::testing::AssertionFailure()
                       << "column " << col << " row " << row << ": expected char " << int(e.Char)
                       << " attr " << int(e.Attr) << ", found char " << int(a.Char) << " attr "
                       << int(a.Attr);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void ClearInModel(Screen& s, int row, uint8_t attr) {
    for (int col = 1; col <= Columns; ++col) s[row][col] = Cell{' ', attr};
}

// Characters 'A' to 'Z' over and over, so that a shifted start shows.
std::string Alphabet(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += char('A' + i % 26);
    return s;
}

Text255 TextOf(const std::string& s) { return Text255(s.data(), uint16_t(s.size())); }

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host::Reset();
        ScreenInit();
        FillWithSentinel();
    }
};

TEST_F(ScreenTest, PutTextClipsToTheScreen) {
    struct Case {
        const char* What;
        int16_t Col, Row;
        std::string Text;
        int FirstCol;   // where the first written character lands
        int FirstChar;  // 0-based index in Text of that character
        int Count;      // characters written; 0: nothing at all
    };
    const std::string abc = "abc";
    const std::string long255 = Alphabet(255);
    const Case cases[] = {
        {"at column 80 only the first character", 80, 5, abc, 80, 0, 1},
        {"at column 79 the first two", 79, 5, abc, 79, 0, 2},
        {"at column 0 the second and third in 1 and 2", 0, 5, abc, 1, 1, 2},
        {"at column -1 the third in column 1", -1, 5, abc, 1, 2, 1},
        {"at column -2 nothing", -2, 5, abc, 0, 0, 0},
        {"row 0 nothing", 1, 0, abc, 0, 0, 0},
        {"row 26 nothing", 1, 26, abc, 0, 0, 0},
        {"column 81 nothing", 81, 5, abc, 0, 0, 0},
        {"far right nothing", 32767, 5, abc, 0, 0, 0},
        {"far left nothing", -32768, 5, long255, 0, 0, 0},
        {"empty text at column 1 nothing", 1, 5, "", 0, 0, 0},
        {"empty text at column 40 nothing", 40, 5, "", 0, 0, 0},
        {"top left corner", 1, 1, abc, 1, 0, 3},
        {"ending exactly in column 80 of row 25", 78, 25, abc, 78, 0, 3},
        {"255 characters at column 1: the first 80, nothing below", 1, 1, long255, 1, 0, 80},
        {"255 characters from column -100: cut on both sides", -100, 7, long255, 1, 101, 80},
        {"255 characters from column -174: the last 80 fill the row", -174, 9, long255, 1, 175, 80},
        {"255 characters from column -253: the last alone in column 1", -253, 9, long255, 1, 254, 1},
        {"255 characters from column -254: nothing", -254, 9, long255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        const uint64_t before = Host::NowMicroseconds();
        PutText(c.Col, c.Row, TextAttr, TextOf(c.Text));
        Screen expected = SentinelScreen();
        for (int i = 0; i < c.Count; ++i) {
            expected[c.Row][c.FirstCol + i] = Cell{uint8_t(c.Text[size_t(c.FirstChar + i)]), TextAttr};
        }
        EXPECT_TRUE(SameScreen(expected, Shown()));
        EXPECT_EQ(Host::NowMicroseconds(), before);  // no BIOS or DOS call
    }
}

TEST_F(ScreenTest, ControlCharactersShowAsTheirGlyphs) {
    const char chars[] = {7, 13, 10, 8, 0, 9, 27, char(255)};
    PutText(10, 3, TextAttr, Text255(chars, sizeof chars));
    for (size_t i = 0; i < sizeof chars; ++i) {
        EXPECT_EQ(Host::ScreenChar(int(10 + i), 3), uint8_t(chars[i])) << i;
        EXPECT_EQ(Host::ScreenAttr(int(10 + i), 3), TextAttr) << i;
    }
    EXPECT_EQ(Host::ScreenChar(10 + int(sizeof chars), 3), SentinelChar);
    EXPECT_EQ(Host::ScreenChar(9, 3), SentinelChar);
    EXPECT_EQ(Host::CursorColumn(), 0);
    EXPECT_EQ(Host::CursorRow(), 0);
    EXPECT_EQ(Host::StdOut(), "");
}

TEST_F(ScreenTest, ClearRowsClearsOnlyTheRowsOnTheScreen) {
    struct Case {
        int16_t First, Last;
        int ClearedFirst, ClearedLast;  // ClearedFirst 0: nothing cleared
    };
    const Case cases[] = {
        {0, 30, 1, 25}, {10, 5, 0, 0},  {26, 30, 0, 0}, {-5, 0, 0, 0},  {3, 4, 3, 4},
        {1, 1, 1, 1},   {25, 25, 25, 25}, {-5, 2, 1, 2}, {24, 99, 24, 25}, {25, 26, 25, 25},
        {-32768, 32767, 1, 25}, {0, 0, 0, 0}, {26, 26, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + " to " + std::to_string(c.Last));
        SetUp();
        const uint64_t before = Host::NowMicroseconds();
        ClearRows(c.First, c.Last, ClearAttr);
        Screen expected = SentinelScreen();
        if (c.ClearedFirst != 0) {
            for (int row = c.ClearedFirst; row <= c.ClearedLast; ++row) ClearInModel(expected, row, ClearAttr);
        }
        EXPECT_TRUE(SameScreen(expected, Shown()));
        EXPECT_EQ(Host::NowMicroseconds(), before);
    }
}

TEST_F(ScreenTest, ClearRowClearsOneRowOnTheScreenOnly) {
    struct Case {
        int16_t Row;
        bool Cleared;
    };
    const Case cases[] = {{0, false}, {26, false}, {-1, false}, {32767, false},
                          {1, true},  {13, true},  {25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        SetUp();
        ClearRow(c.Row, ClearAttr);
        Screen expected = SentinelScreen();
        if (c.Cleared) ClearInModel(expected, c.Row, ClearAttr);
        EXPECT_TRUE(SameScreen(expected, Shown()));
    }
}

TEST_F(ScreenTest, ClearScreenBlanksEveryCellInTheAttribute) {
    ClearScreen(ClearAttr);
    Screen expected = SentinelScreen();
    for (int row = 1; row <= Rows; ++row) ClearInModel(expected, row, ClearAttr);
    EXPECT_TRUE(SameScreen(expected, Shown()));
}

TEST_F(ScreenTest, CursorPositionIsClampedToColumn80AndRow25) {
    struct Case {
        int8_t Col, Row;
        int BiosColumn, BiosRow;  // 0-based, as the BIOS keeps them
    };
    const Case cases[] = {
        {90, 30, 79, 24}, {81, 26, 79, 24}, {127, 127, 79, 24}, {80, 25, 79, 24},
        {1, 1, 0, 0},     {40, 12, 39, 11}, {90, 3, 79, 2},     {2, 30, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Col) + ", " + std::to_string(c.Row));
        SetUp();
        SetCursorPos(c.Col, c.Row);
        EXPECT_EQ(Host::CursorColumn(), c.BiosColumn);
        EXPECT_EQ(Host::CursorRow(), c.BiosRow);
        EXPECT_TRUE(SameScreen(SentinelScreen(), Shown()));
    }
}

TEST_F(ScreenTest, SetTextModeAsksTheBiosForMode3) {
    Host::PokeByte(0x449, 0x07);  // the BIOS's current mode, as if another were set
    SetTextMode();  // the model stops the run on any mode but 3
    EXPECT_EQ(Host::VideoMode(), 0x03);
    EXPECT_EQ(Host::ScreenChar(1, 1), ' ');  // the BIOS clears the screen on a mode set
}

TEST_F(ScreenTest, CursorShapesAreLines6To7AndHidden) {
    Host::PokeWord(0x460, 0x0000);
    ShowCursor();
    EXPECT_EQ(Host::CursorShape(), 0x0607);
    HideCursor();
    EXPECT_EQ(Host::CursorShape(), 0x2000);
    ShowCursor();
    EXPECT_EQ(Host::CursorShape(), 0x0607);
    EXPECT_TRUE(SameScreen(SentinelScreen(), Shown()));
}

}  // namespace
