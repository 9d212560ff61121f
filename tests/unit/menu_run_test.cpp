// MenuRun on the simulated PC: where the items, the blank row and the help
// lines go and in which colours; what every key does to the selection, at
// both ends of the menu; Esc restoring the selection; keys typed before the
// run ignored; the help area redrawn in full on every key and nothing drawn
// after the key that ends the run; an empty menu left alone.
//
// The run's keys are scheduled at later simulated moments, since the run
// starts by emptying the whole key queue. Key codes are written out from
// their scan codes here, so that a wrong constant in the module shows.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/unit/key_codes.hpp"
#include "console/keyboard.hpp"
#include "console/menu.hpp"
#include "console/menurun.hpp"
#include "console/screen.hpp"
#include "platform/host/hostcontrol.hpp"

namespace {

using namespace TestKeys;

constexpr int Columns = 80;
constexpr uint32_t TextMemory = 0xB8000;
// The sentinel's character and attribute appear in no menu text or colour used here, so a cell
// that still holds them was not drawn since the fill.
constexpr uint8_t SentinelChar = 0xB1;
constexpr uint8_t SentinelAttr = 0x5A;
constexpr uint8_t Highlight = 0x30;
constexpr uint8_t ItemColour = 0x03;
constexpr uint8_t Back = 0x07;
// KeysLeftUnread and the checks of the clock are measured in this unit too.
constexpr uint64_t KeyGap = 100000;  // between scripted keys

void FillRow(int row, uint8_t ch, uint8_t attr) {
    for (int col = 1; col <= Columns; ++col) {
        // A cell is two bytes, the character low and the attribute high. Row 4, column 4 is cell 3
        // * 80 + 3 = 243, at byte offset 486, and the sentinel goes in as 0x5AB1.
        Host::PokeWord(TextMemory + uint32_t((row - 1) * Columns + col - 1) * 2, uint16_t(attr << 8 | ch));
    }
}

void FillRows(int first, int last) {
    for (int row = first; row <= last; ++row) FillRow(row, SentinelChar, SentinelAttr);
}

// A row's attributes as letters: H highlighted bar, c an item not selected,
// . the menu's background, # the sentinel, ? anything else.
std::string AttrMap(int row) {
    std::string map;
    for (int col = 1; col <= Columns; ++col) {
        switch (Host::ScreenAttr(col, row)) {
        case Highlight: map += 'H'; break;
        case ItemColour: map += 'c'; break;
        case Back: map += '.'; break;
        case SentinelAttr: map += '#'; break;
        default: map += '?'; break;
        }
    }
    return map;
}

// The resize also cuts a text longer than 80 columns; one of exactly 80, such as the full help
// lines below, stays as it is.
std::string Padded(std::string s, char fill = ' ') {
    s.resize(Columns, fill);
    return s;
}

std::string Sentinels() { return std::string(Columns, char(SentinelChar)); }

std::string Blanks() { return std::string(Columns, ' '); }

// A bar row's attributes: columns 1 to 3 background, the bar of width cells
// in kind, background after it.
std::string BarAttrs(char kind, int width) { return Padded("..." + std::string(size_t(width), kind), '.'); }

// The run's keys, each KeyGap after the one before.
void Script(std::initializer_list<uint16_t> keys) {
    uint64_t at = Host::NowMicroseconds();
    for (uint16_t key : keys) {
        at += KeyGap;
        Host::ScheduleKey(at, key);
    }
}

// Lets every scripted key fall due; a key that the run left unread stays.
size_t KeysLeftUnread() {
    Host::Advance(20 * KeyGap);
    return Host::KeysWaiting();
}

Text255 TextOf(const std::string& s) { return Text255(s.data(), uint16_t(s.size())); }

// The help lines follow their title at once because MenuAddHelp attaches a line to the item added
// last.
void Add(Menu& m, const std::string& title, std::initializer_list<std::string> help) {
    MenuAddItem(TextOf(title), m);
    for (const std::string& line : help) MenuAddHelp(TextOf(line), m);
}

// Six items at row 4, titles of 5 and 4 characters, up to three help lines.
void BuildSix(Menu& m) {
    MenuInit(4, m);
    Add(m, "Alpha", {"First help of Alpha", "Second help of Alpha", "Third help of Alpha"});
    Add(m, "Beta", {"Beta's only help"});
    Add(m, "Gamma", {});
    Add(m, "Delta", {"Delta one", "Delta two"});
    Add(m, "Omega", {"Omega one"});
    Add(m, "Iota", {"Iota one", "Iota two", "Iota three"});
}

// Four items at row 6, one help line each naming the item.
void BuildFour(Menu& m) {
    MenuInit(6, m);
    Add(m, "One", {"help 1"});
    Add(m, "Two", {"help 2"});
    Add(m, "Three", {"help 3"});
    Add(m, "Four", {"help 4"});
}

// The item highlighted on the screen, 0 when none or more than one is.
int HighlightedItem(const Menu& m) {
    int found = 0;
    for (int i = 1; i <= m.ItemCount; ++i) {
        if (Host::ScreenAttr(4, m.Top + i - 1) != Highlight) continue;
        if (found != 0) return 0;
        found = i;
    }
    return found;
}

class MenuRunTest : public ::testing::Test {
protected:
    // The host is reset first, since the module initialisers work on the simulated machine. Tests
    // that loop over a table call this again for each case, because the fixture itself runs it
    // once per test, and those that schedule keys from 0 count on the clock being put back.
    void SetUp() override {
        Host::Reset();
        KeyboardInit();
        ScreenInit();
    }
};

TEST_F(MenuRunTest, ItemsBlankRowAndHelpTakeTheirRowsAndColumns) {
    Menu m{};
    BuildSix(m);
    FillRows(1, 25);
    // Enter alone is enough to see the menu, since the run draws it before it reads the first key.
    Script({Enter});
    MenuRun(m);

    const char* titles[] = {"Alpha", "Beta", "Gamma", "Delta", "Omega", "Iota"};
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(titles[i - 1]);
        const int row = 3 + i;
        EXPECT_EQ(Host::ScreenRow(row), Padded(std::string("    ") + titles[i - 1]));
        // Every bar is 7 wide, the 5 characters of the longest title plus 2, also for the
        // four-letter Beta and Iota.
        EXPECT_EQ(AttrMap(row), BarAttrs(i == 1 ? 'H' : 'c', 7));
    }
    EXPECT_EQ(Host::ScreenRow(10), Blanks());
    EXPECT_EQ(AttrMap(10), Padded("", '.'));
    EXPECT_EQ(Host::ScreenRow(11), Padded("First help of Alpha"));
    EXPECT_EQ(Host::ScreenRow(12), Padded("Second help of Alpha"));
    EXPECT_EQ(Host::ScreenRow(13), Padded("Third help of Alpha"));
    for (int row = 11; row <= 13; ++row) EXPECT_EQ(AttrMap(row), Padded("", '.')) << row;
}

TEST_F(MenuRunTest, OnlyTheRowsFromTopToTheLastHelpRowAreCleared) {
    struct Case {
        const char* What;
        void (*Build)(Menu&);
        int First, Last;  // the menu's area
    };
    // The last row is Top plus the number of items plus the largest help count: 4 + 6 + 3 = 13, 7
    // + 2 + 0 = 9 and 2 + 3 + 4 = 9. In the third menu the first item is selected and has one
    // line, yet rows 7 to 9 must be cleared for the longer list too.
    const Case cases[] = {
        {"six items, three help lines", BuildSix, 4, 13},
        {"no help lines: the items and the blank row",
         [](Menu& m) {
             MenuInit(7, m);
             Add(m, "First", {});
             Add(m, "Second", {});
         },
         7, 9},
        {"the most help lines on a later item",
         [](Menu& m) {
             MenuInit(2, m);
             Add(m, "First", {"one"});
             Add(m, "Second", {});
             Add(m, "Third", {"a", "b", "c", "d"});
         },
         2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu m{};
        c.Build(m);
        FillRows(1, 25);
        Script({Enter});
        MenuRun(m);
        for (int row = 1; row <= 25; ++row) {
            SCOPED_TRACE(row);
            if (row < c.First || row > c.Last) {
                EXPECT_EQ(Host::ScreenRow(row), Sentinels());
                EXPECT_EQ(AttrMap(row), std::string(Columns, '#'));
            } else {
                EXPECT_EQ(AttrMap(row).find('#'), std::string::npos);
                EXPECT_EQ(Host::ScreenRow(row).find(char(SentinelChar)), std::string::npos);
            }
        }
    }
}

TEST_F(MenuRunTest, BarsAreTheLongestTitlePlusTwoWide) {
    struct Case {
        const char* What;
        std::vector<std::string> Titles;
        int Width;
    };
    // Both orders of a long and a short title are tried, so a width taken from just the first or
    // the last title fails. At 70 characters the bar is 72 cells, columns 4 to 75.
    const Case cases[] = {
        {"titles of 5 and 4", {"Abcde", "Wxyz"}, 7},
        {"titles of 4 and 5", {"Wxyz", "Abcde"}, 7},
        {"one character", {"A"}, 3},
        {"an empty title beside one of 2", {"", "Xy"}, 4},
        {"70 characters reach column 75", {std::string(70, 'T'), "B"}, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu m{};
        MenuInit(5, m);
        for (const std::string& title : c.Titles) Add(m, title, {});
        FillRows(1, 25);
        Script({End, Enter});  // the last item highlighted, the others not
        MenuRun(m);
        for (size_t i = 0; i < c.Titles.size(); ++i) {
            const int row = 5 + int(i);
            const bool last = i + 1 == c.Titles.size();
            EXPECT_EQ(Host::ScreenRow(row), Padded("    " + c.Titles[i])) << row;
            EXPECT_EQ(AttrMap(row), BarAttrs(last ? 'H' : 'c', c.Width)) << row;
        }
    }
}

TEST_F(MenuRunTest, KeysMoveTheSelectionAndStopAtBothEnds) {
    struct Case {
        const char* What;
        uint8_t Start;
        std::vector<uint16_t> Keys;  // Enter follows
        uint8_t Chosen;
    };
    // An extended key reaches a program as a zero followed by its scan code, and 'H' has the value
    // 72, the scan code of Up. The letter cases fail if the run takes a plain character for a scan
    // code; the 256 + 13 and 256 + 27 cases fail if it takes a scan code for Enter or Esc. After
    // those two, Down still has to move from 2 to 3.
    const Case cases[] = {
        {"Up on the first", 1, {Up}, 1},
        {"PgUp on the first", 1, {PgUp}, 1},
        {"Left on the first", 1, {Left}, 1},
        {"Down on the last", 4, {Down}, 4},
        {"PgDn on the last", 4, {PgDn}, 4},
        {"Right on the last", 4, {Right}, 4},
        {"Up", 3, {Up}, 2},
        {"PgUp moves by one", 3, {PgUp}, 2},
        {"Left", 3, {Left}, 2},
        {"Down", 2, {Down}, 3},
        {"PgDn moves by one", 2, {PgDn}, 3},
        {"Right", 2, {Right}, 3},
        {"Home from the middle", 3, {Home}, 1},
        {"End from the middle", 2, {End}, 4},
        {"Home on the first", 1, {Home}, 1},
        {"End on the last", 4, {End}, 4},
        {"Up past the first does not wrap", 2, {Up, Up, Up}, 1},
        {"Down past the last does not wrap", 3, {Down, Down, Down}, 4},
        {"End then Up", 1, {End, Up}, 3},
        {"Home then Down", 4, {Home, Down}, 2},
        {"Enter alone takes the start", 3, {}, 3},
        {"a letter does nothing", 2, {'x'}, 2},
        {"F1 does nothing", 2, {F1}, 2},
        {"Insert does nothing", 2, {Insert}, 2},
        {"the characters of the scan codes do nothing", 2, {'H', 'P', 'G', 'O', 'I', 'Q', 'K', 'M'}, 2},
        {"extended 13 and 27 end nothing", 2, {256 + 13, 256 + 27, Down}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu m{};
        BuildFour(m);
        m.Selected = c.Start;
        uint64_t at = 0;
        // at is advanced inside the call and ends as the moment of the final Enter, which the
        // check of the clock below relies on.
        for (uint16_t key : c.Keys) Host::ScheduleKey(at += KeyGap, key);
        Host::ScheduleKey(at += KeyGap, Enter);
        MenuRun(m);
        EXPECT_EQ(m.Selected, c.Chosen);
        EXPECT_FALSE(m.Cancelled);
        EXPECT_EQ(HighlightedItem(m), c.Chosen);
        EXPECT_EQ(Host::ScreenRow(6 + 4 + 1), Padded("help " + std::to_string(c.Chosen)));
        EXPECT_GE(Host::NowMicroseconds(), at);  // the run ended with Enter, not before
        EXPECT_EQ(KeysLeftUnread(), 0u);
    }
}

TEST_F(MenuRunTest, EscRestoresTheStartingItemAndSetsCancelled) {
    Menu m{};
    BuildFour(m);
    m.Selected = 2;
    // The two Down keys take the selection from 2 to 4 before Esc puts 2 back in the record, so
    // the record and the screen differ afterwards.
    Script({Down, Down, Esc});
    MenuRun(m);
    EXPECT_EQ(m.Selected, 2);
    EXPECT_TRUE(m.Cancelled);
    EXPECT_EQ(HighlightedItem(m), 4);  // the screen stays as drawn before Esc
    EXPECT_EQ(KeysLeftUnread(), 0u);
}

TEST_F(MenuRunTest, EnterTakesTheNewItemAndClearsCancelledAfterACancelledRun) {
    Menu m{};
    BuildFour(m);
    Script({Down, Esc});
    MenuRun(m);
    ASSERT_TRUE(m.Cancelled);
    ASSERT_EQ(m.Selected, 1);
    // Cancelled is still true from the first run, so the second has to clear it. Its start is item
    // 1, the one Esc restored, and two Down keys lead to 3.
    Script({Down, Down, Enter});
    MenuRun(m);
    EXPECT_EQ(m.Selected, 3);
    EXPECT_FALSE(m.Cancelled);
}

TEST_F(MenuRunTest, RunChangesNothingInTheRecordButSelectedAndCancelled) {
    Menu m{};
    BuildSix(m);
    Menu before = m;
    Script({Down, End, Up, Enter});
    MenuRun(m);
    EXPECT_EQ(m.Selected, 5);
    // From item 1 the keys lead to 2, 6, 5 and then Enter. Copying the two fields that a run may
    // change lets memcmp hold everything else to its old bytes.
    before.Selected = m.Selected;
    before.Cancelled = m.Cancelled;
    EXPECT_EQ(memcmp(&before, &m, sizeof(Menu)), 0);
}

TEST_F(MenuRunTest, NextRunStartsWithTheItemChosenByEnter) {
    Menu m{};
    BuildFour(m);
    Script({Down, Down, Enter});
    MenuRun(m);
    ASSERT_EQ(m.Selected, 3);
    // Wipes what the first run drew, so that the highlight and the help line found below must come
    // from the second run.
    FillRows(1, 25);
    Script({Enter});
    MenuRun(m);
    EXPECT_EQ(m.Selected, 3);
    EXPECT_EQ(HighlightedItem(m), 3);
    EXPECT_EQ(Host::ScreenRow(11), Padded("help 3"));
}

TEST_F(MenuRunTest, KeysTypedBeforeTheRunHaveNoEffect) {
    Menu m{};
    BuildFour(m);
    m.Selected = 2;
    // These keys are waiting before the run starts. If they were read, Esc would end the run with
    // Cancelled set, long before the scripted Enter; Selected would be 2 either way, so the flag
    // and the clock are what tell the two apart.
    Host::PushKey(Down);
    Host::PushKey(End);
    Host::PushKey(Esc);
    Host::PushKey(Enter);
    Script({Enter});
    MenuRun(m);
    EXPECT_EQ(m.Selected, 2);
    EXPECT_FALSE(m.Cancelled);
    EXPECT_GE(Host::NowMicroseconds(), KeyGap);  // ended by the scripted Enter
    EXPECT_EQ(KeysLeftUnread(), 0u);
}

TEST_F(MenuRunTest, HelpRowsBeyondTheSelectedItemsLinesAreBlank) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;  // Enter follows
        std::vector<std::string> Help;
    };
    // Lines of exactly 80 characters fill a row to its last column. Output that wrapped after
    // column 80 would push the next line down, which the exact row checks would show.
    const std::string full1(80, '1');
    const std::string full2(80, '2');
    const std::vector<std::string> five = {full1, full2, "third", "fourth", "fifth"};
    // The moves from five lines to one or none leave old text in the help rows unless the run
    // blanks them; the move back checks that all five lines return.
    const Case cases[] = {
        {"one line at the start", {}, {"only line"}},
        {"five lines", {Down}, five},
        {"from five lines to one", {Down, Up}, {"only line"}},
        {"from five lines to none", {Down, Down}, {}},
        {"from none back to five", {Down, Down, Up}, five},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu m{};
        MenuInit(3, m);
        Add(m, "One", {"only line"});
        Add(m, "Five", {full1, full2, "third", "fourth", "fifth"});
        Add(m, "None", {});
        FillRows(1, 25);
        uint64_t at = 0;
        for (uint16_t key : c.Keys) Host::ScheduleKey(at += KeyGap, key);
        Host::ScheduleKey(at += KeyGap, Enter);
        MenuRun(m);
        // Rows 3 to 5 items, 6 blank, 7 to 11 the help area.
        for (int j = 1; j <= 5; ++j) {
            const int row = 6 + j;
            const std::string expected = j <= int(c.Help.size()) ? c.Help[size_t(j - 1)] : "";
            EXPECT_EQ(Host::ScreenRow(row), Padded(expected)) << row;
            EXPECT_EQ(AttrMap(row), Padded("", '.')) << row;
        }
        EXPECT_EQ(Host::ScreenRow(6), Blanks());
        // Row 12 is the first below the help area. The sentinel there shows that the blanking
        // stops at the area's last row and that nothing was scrolled.
        EXPECT_EQ(Host::ScreenRow(12), Sentinels());
    }
}

// A ReadCharHook for the tests: gives scripted characters, and before a
// chosen one overwrites the bars and the help area with the sentinel, so that
// what the run draws after that character shows.
struct ScriptedChar {
    // The byte handed over by one read, so an extended key takes two entries: {0, ...} and then
    // its scan code.
    uint8_t Char;
    bool ScribbleFirst;
};
// Globals because the hook is a plain function without arguments. A test fills the list and sets
// NextScripted back to 0 before each run.
std::vector<ScriptedChar> ScriptedChars;
size_t NextScripted;
int ScribbleBarColumns;  // 4 to 3 + this on the item rows
int ScribbleItemFirst, ScribbleItemLast, ScribbleHelpFirst, ScribbleHelpLast;

// Covers the cells of the bars and the whole help rows. The blank row and the columns beside the
// bars are left alone, so these tests say nothing about whether a key redraws them.
void Scribble() {
    for (int row = ScribbleItemFirst; row <= ScribbleItemLast; ++row) {
        for (int col = 4; col < 4 + ScribbleBarColumns; ++col) {
            Host::PokeWord(TextMemory + uint32_t((row - 1) * Columns + col - 1) * 2,
                           uint16_t(SentinelAttr << 8 | SentinelChar));
        }
    }
    for (int row = ScribbleHelpFirst; row <= ScribbleHelpLast; ++row) FillRow(row, SentinelChar, SentinelAttr);
}

uint8_t ScriptedRead() {
    // at() throws once the list is used up, so a run that reads on past its last key fails instead
    // of going on with made-up input.
    const ScriptedChar next = ScriptedChars.at(NextScripted++);
    if (next.ScribbleFirst) Scribble();
    return next.Char;
}

// BuildSix's menu: bars 7 wide on rows 4 to 9, help on rows 11 to 13.
void ScribbleOverBuildSix() {
    ScribbleBarColumns = 7;
    ScribbleItemFirst = 4;
    ScribbleItemLast = 9;
    ScribbleHelpFirst = 11;
    ScribbleHelpLast = 13;
}

std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(Host::ScreenRow(row) + "|" + AttrMap(row));
    return rows;
}

// A first run with Enter alone gives the expected screen. The second run has its drawing
// overwritten while it waits for the key, and matches just when that key makes it draw bars and
// help again, although the selection stays the same.
TEST_F(MenuRunTest, KeysWithoutAnActionDrawTheWholeMenuAgain) {
    struct Case {
        const char* What;
        uint8_t Start;
        std::vector<ScriptedChar> Chars;  // Enter follows
    };
    // For an extended key the scribble comes before the zero, thus after the previous drawing and
    // before both bytes are read. Scan codes 72 and 79 are Up and End, pressed where they cannot
    // move the selection.
    const Case cases[] = {
        {"a letter", 2, {{'x', true}}},
        {"F1", 2, {{0, true}, {59, false}}},
        {"Up on the first item", 1, {{0, true}, {72, false}}},
        {"End on the last item", 6, {{0, true}, {79, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu reference{};
        BuildSix(reference);
        reference.Selected = c.Start;
        Script({Enter});
        MenuRun(reference);
        const std::vector<std::string> expected = ScreenRows();

        SetUp();
        Menu m{};
        BuildSix(m);
        m.Selected = c.Start;
        ScribbleOverBuildSix();
        ScriptedChars = c.Chars;
        // Enter comes without a scribble, so the redraw caused by the key before it stays on the
        // screen for the comparison.
        ScriptedChars.push_back({13, false});
        NextScripted = 0;
        ReadCharHook = ScriptedRead;
        MenuRun(m);
        EXPECT_EQ(NextScripted, ScriptedChars.size());
        EXPECT_EQ(m.Selected, c.Start);
        EXPECT_EQ(ScreenRows(), expected);
    }
}

TEST_F(MenuRunTest, NothingIsDrawnAfterTheKeyThatEndsTheRun) {
    struct Case {
        const char* What;
        std::vector<ScriptedChar> Chars;
    };
    // 0 and 80 are Down, which makes the run draw once more. The scribble then happens inside the
    // read that returns Enter or Esc, so any drawing after that key would cover sentinels.
    const Case cases[] = {
        {"Enter", {{0, false}, {80, false}, {13, true}}},
        {"Esc", {{0, false}, {80, false}, {27, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Menu m{};
        BuildSix(m);
        ScribbleOverBuildSix();
        ScriptedChars = c.Chars;
        NextScripted = 0;
        ReadCharHook = ScriptedRead;
        MenuRun(m);
        EXPECT_EQ(NextScripted, ScriptedChars.size());
        for (int row = 4; row <= 9; ++row) {
            // Offset 3 and length 7 pick columns 4 to 10, the full bar of this menu.
            EXPECT_EQ(AttrMap(row).substr(3, 7), "#######") << row;
            EXPECT_EQ(Host::ScreenRow(row).substr(3, 7), std::string(7, char(SentinelChar))) << row;
        }
        for (int row = 11; row <= 13; ++row) EXPECT_EQ(Host::ScreenRow(row), Sentinels()) << row;
    }
}

TEST_F(MenuRunTest, EmptyMenuReturnsAtOnceDrawingAndReadingNothing) {
    Menu m{};
    MenuInit(4, m);
    // Values that MenuInit does not leave, so that a run which reset the selection or the flag on
    // its way out would be noticed.
    m.Selected = 3;
    m.Cancelled = true;
    FillRows(1, 25);
    Host::PushChar('a');  // stays: the run neither reads nor drops keys
    const uint64_t before = Host::NowMicroseconds();
    MenuRun(m);
    EXPECT_EQ(m.Selected, 3);
    EXPECT_TRUE(m.Cancelled);
    EXPECT_EQ(Host::NowMicroseconds(), before);  // no DOS call at all
    EXPECT_EQ(Host::KeysWaiting(), 1u);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(Host::ScreenRow(row), Sentinels()) << row;
        EXPECT_EQ(AttrMap(row), std::string(Columns, '#')) << row;
    }
}

TEST_F(MenuRunTest, EmptyMenuWithNoKeyComingReturns) {
    Menu m{};
    MenuInit(4, m);
    // No key is pushed or scheduled, so a run that went on to read one would have nothing to end
    // its wait.
    EXPECT_NO_THROW(MenuRun(m));
}

TEST_F(MenuRunTest, MenuRunningOffTheBottomLosesItsLowerRowsQuietly) {
    Menu m{};
    // The items belong on rows 24, 25 and 26, the blank row on 27 and the help on 28 and 29, so
    // only the first two items fit the 25 rows. The third can still be selected.
    MenuInit(24, m);
    Add(m, "Low", {"help a", "help b"});
    Add(m, "Lower", {});
    Add(m, "Lowest", {});
    FillRows(1, 25);
    Script({Down, Down, Enter});
    EXPECT_NO_THROW(MenuRun(m));
    EXPECT_EQ(m.Selected, 3);
    EXPECT_EQ(Host::ScreenRow(24), Padded("    Low"));
    // The width is 8, from the 6 characters of "Lowest" plus 2: a title that falls off the screen
    // still counts.
    EXPECT_EQ(AttrMap(24), BarAttrs('c', 8));
    EXPECT_EQ(Host::ScreenRow(25), Padded("    Lower"));
    EXPECT_EQ(AttrMap(25), BarAttrs('c', 8));
    // Had the rows below 25 scrolled the screen, item text would have moved up into row 23.
    EXPECT_EQ(Host::ScreenRow(23), Sentinels());
}

}  // namespace
