// Console output as DOS writes it through the BIOS teletype: at the cursor,
// wrapping after column 80, CR, LF, BS, the bell ignored, tabs expanded, and
// the whole screen scrolled up with attribute 7 at the bottom; and the
// line input's echo, which its hook hears as well.
#include <gtest/gtest.h>

#include "bench/bios.hpp"
#include "bench/dos.hpp"
#include "bench/screenfile.hpp"

using namespace Bench;

namespace {

struct Console : ::testing::Test {
    Memory Mem;
    Bios TheBios{Mem};
    Keyboard Keys{TheBios};
    DosFiles Files{"."};
    Dos TheDos{Mem, TheBios, Keys, Files};

    void SetUp() override {
        TheBios.Reset({0x3F8, 0, 0, 0}, 0);
        TheDos.Reset(std::chrono::year{2026} / 1 / 1);
    }
    void Write(const std::string& text) {
        for (char ch : text) TheDos.ConsoleWrite(uint8_t(ch));
    }
    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < Bios::Columns; ++column) text += char(TheBios.CharAt(row, column));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // Writes 'rowsFilled' marked rows so that the screen is full from the top.
    void FillRows(int rowsFilled) {
        for (int i = 0; i < rowsFilled; ++i) Write("row" + std::to_string(i) + (i + 1 < rowsFilled ? "\r\n" : ""));
    }
};

TEST_F(Console, ControlCharactersMoveTheCursor) {
    struct Case {
        const char* Text;
        int Row, Column;
        const char* FirstRow;
    };
    const Case cases[] = {
        {"abc", 0, 3, "abc"},
        {"abc\r", 0, 0, "abc"},
        {"abc\rX", 0, 1, "Xbc"},
        {"abc\n", 1, 3, "abc"},
        {"abc\r\n", 1, 0, "abc"},
        {"abc\b", 0, 2, "abc"},       // backspace moves back, erases nothing
        {"\b\ba", 0, 1, "a"},         // not beyond column 0
        {"a\x07" "b", 0, 2, "ab"},    // the bell is ignored
        {"a\tb", 0, 9, "a       b"},  // DOS expands the tab to the next multiple of 8
        {"12345678\tb", 0, 17, "12345678        b"},
    };
    for (const Case& c : cases) {
        SetUp();
        Write(c.Text);
        EXPECT_EQ(TheBios.CursorRow(), c.Row) << c.Text;
        EXPECT_EQ(TheBios.CursorColumn(), c.Column) << c.Text;
        EXPECT_EQ(Row(0), c.FirstRow) << c.Text;
    }
}

TEST_F(Console, WrapsAfterColumn80) {
    struct Case {
        int Chars;
        int Row, Column;
    };
    const Case cases[] = {{79, 0, 79}, {80, 1, 0}, {81, 1, 1}, {160, 2, 0}, {200, 2, 40}};
    for (const Case& c : cases) {
        SetUp();
        Write(std::string(size_t(c.Chars), 'x'));
        EXPECT_EQ(TheBios.CursorRow(), c.Row) << c.Chars;
        EXPECT_EQ(TheBios.CursorColumn(), c.Column) << c.Chars;
    }
}

TEST_F(Console, KeepsTheAttributeOfTheCellsItWrites) {
    uint32_t cell = Linear(Bios::VideoSegment, 0);
    Mem.Write8(cell + 1, 0x1E);
    Write("A");
    EXPECT_EQ(TheBios.CharAt(0, 0), 'A');
    EXPECT_EQ(TheBios.AttrAt(0, 0), 0x1E);
}

TEST_F(Console, ScrollsTheWholeScreenAtTheBottom) {
    struct Case {
        const char* Tail;  // written after 25 full rows
        const char* TopRow;
        const char* BottomRow;
        int CursorColumn;
    };
    const Case cases[] = {
        {"", "row0", "row24", 5},
        {"\n", "row1", "", 5},         // a line feed on the last row scrolls
        {"\r\nz", "row1", "z", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // Paint the bottom row's attributes to see the scroll blank them.
        for (int column = 0; column < Bios::Columns; ++column) {
            Mem.Write8(Linear(Bios::VideoSegment, uint16_t(((Bios::Rows - 1) * Bios::Columns + column) * 2 + 1)), 0x4F);
        }
        FillRows(Bios::Rows);
        Write(c.Tail);
        EXPECT_EQ(Row(0), c.TopRow) << c.Tail;
        EXPECT_EQ(Row(Bios::Rows - 1), c.BottomRow) << c.Tail;
        EXPECT_EQ(TheBios.CursorRow(), Bios::Rows - 1) << c.Tail;
        EXPECT_EQ(TheBios.CursorColumn(), c.CursorColumn) << c.Tail;
        if (std::string(c.TopRow) == "row1") {
            EXPECT_EQ(TheBios.AttrAt(Bios::Rows - 1, 70), Bios::BlankAttribute) << "blank row from a scroll";
            EXPECT_EQ(TheBios.AttrAt(Bios::Rows - 2, 70), 0x4F) << "the painted row moved up";
        }
    }
}

TEST_F(Console, WrapOnTheLastCellScrolls) {
    FillRows(Bios::Rows - 1);
    Write("\r\n" + std::string(80, 'w'));
    EXPECT_EQ(Row(Bios::Rows - 2), std::string(80, 'w'));
    EXPECT_EQ(Row(Bios::Rows - 1), "");
    EXPECT_EQ(TheBios.CursorRow(), Bios::Rows - 1);
    EXPECT_EQ(TheBios.CursorColumn(), 0);
    EXPECT_EQ(Row(0), "row1");
}

TEST_F(Console, ModeSetClearsTheScreenAndHomesTheCursor) {
    Write("text\r\nmore");
    Cpu cpu;
    cpu.SetAx(0x0003);
    EXPECT_EQ(TheBios.Int10(cpu).What, ServiceResult::Done);
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(TheBios.AttrAt(0, 0), 0x07);
    EXPECT_EQ(TheBios.CursorRow(), 0);
    EXPECT_EQ(TheBios.CursorColumn(), 0);
}

TEST_F(Console, VideoServicesSetAndReadTheCursor) {
    Cpu cpu;
    cpu.SetAx(0x0200);
    cpu.SetDx(0x0C28);  // row 12, column 40
    TheBios.Int10(cpu);
    cpu.SetAx(0x0100);
    cpu.SetCx(0x2000);  // hidden
    TheBios.Int10(cpu);
    Cpu read;
    read.SetAx(0x0300);
    TheBios.Int10(read);
    EXPECT_EQ(read.Dx(), 0x0C28);
    EXPECT_EQ(read.Cx(), 0x2000);
    EXPECT_EQ(CursorText(TheBios), "13 41 hidden\n") << "the snapshot's cursor counts from 1";
    cpu.SetAx(0x0100);
    cpu.SetCx(0x0607);
    TheBios.Int10(cpu);
    EXPECT_EQ(CursorText(TheBios), "13 41 shown\n");
    Write("Q");
    EXPECT_EQ(TheBios.CharAt(12, 40), 'Q');
    Cpu teletype;
    teletype.SetAx(0x0E41);
    TheBios.Int10(teletype);
    EXPECT_EQ(TheBios.CharAt(12, 41), 'A');
    Cpu other;
    other.SetAx(0x0600);
    EXPECT_EQ(TheBios.Int10(other).What, ServiceResult::Fault);
}

TEST_F(Console, SnapshotShowsCodePage437AsUtf8) {
    Write("A\xC4\xB0");
    std::string text = ScreenText(TheBios);
    EXPECT_EQ(text.substr(0, 7), "A\xE2\x94\x80\xE2\x96\x91");  // A, box line, light shade
    std::string attrs = ScreenAttributes(TheBios);
    EXPECT_EQ(attrs.substr(0, 9), "07 07 07 ");
    EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), 25);
    EXPECT_EQ(attrs.find('\n'), size_t(80 * 3 - 1));
}

std::string HeardEcho;

TEST_F(Console, LineInputsHookHearsItsEchoAndNoOtherOutput) {
    struct Case {
        const char* Keys;
        uint8_t Room;  // with the CR
        const char* Echo;
        const char* Kept;
    };
    const Case cases[] = {
        {"abc\r", 10, "abc\r", "abc"},
        {"ab\bc\r", 10, "ab\b \bc\r", "ac"},
        {"ab\x1b" "cd\r", 10, "ab\\\r\ncd\r", "cd"},
        {"abcdef\r", 4, "abc\r", "abc"},  // the rest is not kept, so not echoed
    };
    constexpr uint16_t BufferSegment = 0x1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        SetUp();
        HeardEcho.clear();
        TheDos.LineEcho = [](uint8_t ch) { HeardEcho += char(ch); };
        Write("prompt: ");
        for (const char* key = c.Keys; *key != 0; ++key) ASSERT_TRUE(Keys.Push(uint8_t(*key)));
        Mem.Write8(Linear(BufferSegment, 0), c.Room);
        Cpu cpu;
        cpu.SetAx(0x0A00);
        cpu.Ds = BufferSegment;
        cpu.SetDx(0);
        EXPECT_EQ(TheDos.Int21(cpu).What, ServiceResult::Done);
        std::string kept;
        for (uint8_t i = 0; i < Mem.Read8(Linear(BufferSegment, 1)); ++i) kept += char(Mem.Read8(Linear(BufferSegment, uint16_t(2 + i))));
        EXPECT_EQ(kept, c.Kept);
        EXPECT_EQ(HeardEcho, c.Echo);
    }
}

}  // namespace
