// The menu record: what MenuInit, MenuAddItem, MenuSetTitle and MenuAddHelp
// store, the bounds of its texts and the stores it drops without a trace.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "console/menu.hpp"

namespace {

// Takes exactly Length characters rather than reading up to a terminator, so a text cut at the
// wrong place compares unequal.
template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

Text255 Repeated(char ch, uint16_t count) {
    std::string s(count, ch);
    return Text255(s.data(), count);
}

// Compares whole records byte by byte, unused item slots and help lines past HelpCount included,
// so a dropped store that still wrote somewhere shows where a check of the counts would miss it.
bool SameRecord(const Menu& a, const Menu& b) { return memcmp(&a, &b, sizeof(Menu)) == 0; }

// A menu of count items titled "Item 1" and so on, each with one help line.
void Build(Menu& m, uint8_t count) {
    MenuInit(4, m);
    // count must stay below 255, since i <= count would otherwise hold for every uint8_t; the
    // callers go up to 10.
    for (uint8_t i = 1; i <= count; ++i) {
        MenuAddItem(Text255(("Item " + std::to_string(i)).c_str()), m);
        MenuAddHelp(Text255(("Help " + std::to_string(i)).c_str()), m);
    }
}

TEST(MenuRecord, InitResetsWhateverTheRecordHeld) {
    struct Case {
        const char* What;
        uint8_t Top, ItemCount, Selected;
        bool Cancelled;
    };
    const Case cases[] = {
        {"zeros", 0, 0, 0, false},
        {"a full menu left with Esc", 12, 10, 10, true},
        {"out-of-range values", 255, 255, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Menu m{};
        m.Top = c.Top;
        m.ItemCount = c.ItemCount;
        m.Selected = c.Selected;
        m.Cancelled = c.Cancelled;
        MenuInit(4, m);
        EXPECT_EQ(m.Top, 4);
        EXPECT_EQ(m.ItemCount, 0);
        EXPECT_EQ(m.Selected, 1);
        EXPECT_FALSE(m.Cancelled);
    }
}

TEST(MenuRecord, ItemsAndTheirHelpLinesGoInOrder) {
    Menu m{};
    MenuInit(4, m);
    MenuAddItem("First", m);
    // MenuAddHelp takes no index: a line belongs to the item added last, so the order of the calls
    // decides where it goes.
    MenuAddHelp("First help", m);
    MenuAddItem("Second", m);
    MenuAddHelp("Second help 1", m);
    MenuAddHelp("Second help 2", m);
    ASSERT_EQ(m.ItemCount, 2);
    EXPECT_EQ(Str(MenuItemAt(m, 1).Title), "First");
    EXPECT_EQ(MenuItemAt(m, 1).HelpCount, 1);
    EXPECT_EQ(Str(MenuItemAt(m, 1).HelpLines[0]), "First help");
    EXPECT_EQ(Str(MenuItemAt(m, 2).Title), "Second");
    EXPECT_EQ(MenuItemAt(m, 2).HelpCount, 2);
    EXPECT_EQ(Str(MenuItemAt(m, 2).HelpLines[0]), "Second help 1");
    EXPECT_EQ(Str(MenuItemAt(m, 2).HelpLines[1]), "Second help 2");
}

TEST(MenuRecord, EleventhItemIsDroppedAndHelpGoesToItemTen) {
    Menu m{};
    Build(m, 10);
    ASSERT_EQ(m.ItemCount, 10);
    const Menu before = m;
    MenuAddItem("Item 11", m);
    EXPECT_TRUE(SameRecord(m, before));
    // With item 11 refused, item 10 is still the last one. Its HelpCount goes from the 1 left by
    // Build to 2, and the line lands in HelpLines[1].
    MenuAddHelp("More help", m);
    EXPECT_EQ(m.ItemCount, 10);
    EXPECT_EQ(Str(MenuItemAt(m, 10).Title), "Item 10");
    ASSERT_EQ(MenuItemAt(m, 10).HelpCount, 2);
    EXPECT_EQ(Str(MenuItemAt(m, 10).HelpLines[1]), "More help");
}

TEST(MenuRecord, EleventhHelpLineIsDropped) {
    Menu m{};
    MenuInit(4, m);
    MenuAddItem("Only", m);
    for (int j = 1; j <= 10; ++j) MenuAddHelp(Text255(("Line " + std::to_string(j)).c_str()), m);
    ASSERT_EQ(MenuItemAt(m, 1).HelpCount, 10);
    const Menu before = m;
    MenuAddHelp("Line 11", m);
    EXPECT_TRUE(SameRecord(m, before));
    EXPECT_EQ(Str(MenuItemAt(m, 1).HelpLines[9]), "Line 10");
}

TEST(MenuRecord, TextsAreCutToTheirBoundsAndEmptyTextsCount) {
    struct Case {
        uint16_t Length;
        uint8_t TitleKept, HelpKept;
    };
    // The lengths sit on and beside both bounds, 70 for a title and 80 for a help line: 75 keeps
    // 70 in the title but all 75 in the help line, 81 keeps 70 and 80. Length 0 must still add an
    // item and a line.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {70, 70, 70}, {71, 70, 71}, {75, 70, 75},
        {80, 70, 80}, {81, 70, 80}, {90, 70, 80}, {255, 70, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        Menu m{};
        MenuInit(4, m);
        MenuAddItem(Repeated('t', c.Length), m);
        MenuAddHelp(Repeated('h', c.Length), m);
        ASSERT_EQ(m.ItemCount, 1);
        ASSERT_EQ(MenuItemAt(m, 1).HelpCount, 1);
        EXPECT_EQ(Str(MenuItemAt(m, 1).Title), std::string(c.TitleKept, 't'));
        EXPECT_EQ(Str(MenuItemAt(m, 1).HelpLines[0]), std::string(c.HelpKept, 'h'));

        // Item 2 starts with a one-character title, so MenuSetTitle has to replace the length as
        // well as the characters.
        MenuAddItem("x", m);
        MenuSetTitle(2, Repeated('s', c.Length), m);
        EXPECT_EQ(Str(MenuItemAt(m, 2).Title), std::string(c.TitleKept, 's'));
    }
}

TEST(MenuRecord, ReusedSlotStartsWithNoHelpLines) {
    Menu m{};
    Build(m, 3);
    MenuAddHelp("Old help 2", m);
    // Item 1 still has HelpCount 1 from Build here. The new item takes over its slot, and a count
    // left standing would put "New help" at index 1.
    MenuInit(4, m);
    MenuAddItem("New", m);
    EXPECT_EQ(m.ItemCount, 1);
    EXPECT_EQ(Str(MenuItemAt(m, 1).Title), "New");
    EXPECT_EQ(MenuItemAt(m, 1).HelpCount, 0);
    MenuAddHelp("New help", m);
    ASSERT_EQ(MenuItemAt(m, 1).HelpCount, 1);
    EXPECT_EQ(Str(MenuItemAt(m, 1).HelpLines[0]), "New help");
}

TEST(MenuRecord, SetTitleChangesOnlyAnItemInUse) {
    struct Case {
        uint8_t Items;
        uint8_t Index;
        bool Changes;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 1, false},                  // a menu after MenuInit only
        {3, 0, false}, {3, 1, true},  {3, 3, true},   // 3 is ItemCount
        {3, 4, false}, {3, 255, false},               // 4 is ItemCount + 1
        {10, 10, true}, {10, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Items) << " items, index " << int(c.Index));
        Menu m{};
        Build(m, c.Items);
        // Neither value is what MenuInit leaves (1 and false), so a MenuSetTitle that reset one of
        // them would fail the comparison.
        m.Selected = 2;
        m.Cancelled = true;
        // The comparison also sees characters past Length. "Changed" is no shorter than "Item 3"
        // or "Item 10", so no old character remains behind the new title in either record.
        Menu expected = m;
        if (c.Changes) MenuItemAt(expected, c.Index).Title = "Changed";
        MenuSetTitle(c.Index, "Changed", m);
        EXPECT_TRUE(SameRecord(m, expected));
    }
}

}  // namespace
