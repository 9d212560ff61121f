#include "console/menurun.hpp"

#include "console/keyboard.hpp"
#include "text/helpers.hpp"

TextAttribute MenuItemAttr = 3;      // cyan on black
uint8_t MenuHighlightColor = 3;      // cyan: the bar is black on cyan
TextAttribute MenuBackAttr = 7;      // light grey on black

namespace {
constexpr int16_t BarColumn = 4;
constexpr uint8_t BarPadding = 2;  // a blank before the title, at least one after

enum class MenuAction : uint8_t { None, Take, Cancel, First, Previous, Next, Last };

struct KeyAction {
    KeyCode Key;
    MenuAction Action;
};

constexpr KeyAction KeyActions[] = {
    {KeyEnter, MenuAction::Take},     {KeyEsc, MenuAction::Cancel},
    {KeyHome, MenuAction::First},     {KeyUp, MenuAction::Previous},
    {KeyPgUp, MenuAction::Previous},  {KeyLeft, MenuAction::Previous},
    {KeyRight, MenuAction::Next},     {KeyDown, MenuAction::Next},
    {KeyPgDn, MenuAction::Next},      {KeyEnd, MenuAction::Last},
};

MenuAction ActionOf(KeyCode key) {
    for (const KeyAction& entry : KeyActions) {
        if (entry.Key == key) return entry.Action;
    }
    return MenuAction::None;
}

struct MenuLayout {
    uint16_t BarWidth;  // W
    uint8_t HelpRows;   // H
};

MenuLayout LayoutOf(const Menu& menu) {
    MenuLayout layout{0, 0};
    for (uint8_t i = 1; i <= menu.ItemCount; ++i) {
        const MenuItem& item = MenuItemAt(menu, i);
        if (item.Title.Length + BarPadding > layout.BarWidth) {
            layout.BarWidth = uint16_t(item.Title.Length + BarPadding);
        }
        if (item.HelpCount > layout.HelpRows) layout.HelpRows = item.HelpCount;
    }
    return layout;
}

void DrawItems(const Menu& menu, const MenuLayout& layout) {
    for (uint8_t i = 1; i <= menu.ItemCount; ++i) {
        TextAttribute attr =
            i == menu.Selected ? TextAttribute(MenuHighlightColor * 16) : MenuItemAttr;
        Text255 bar = AlignText(" " + MenuItemAt(menu, i).Title, layout.BarWidth, AlignLeft, ' ');
        PutText(BarColumn, int16_t(menu.Top + i - 1), attr, bar);
    }
}

void DrawHelp(const Menu& menu, const MenuLayout& layout) {
    const int16_t firstRow = int16_t(menu.Top + menu.ItemCount + 1);
    ClearRows(firstRow, int16_t(firstRow + layout.HelpRows - 1), MenuBackAttr);
    const MenuItem& item = MenuItemAt(menu, menu.Selected);
    for (uint8_t j = 1; j <= item.HelpCount; ++j) {
        PutText(1, int16_t(firstRow + j - 1), MenuBackAttr, item.HelpLines[j - 1]);
    }
}

// Acts on one key; true when the run ends.
bool Act(MenuAction action, Menu& menu, uint8_t startSelected) {
    switch (action) {
    case MenuAction::Take:
        return true;
    case MenuAction::Cancel:
        menu.Selected = startSelected;
        menu.Cancelled = true;
        return true;
    case MenuAction::First:
        menu.Selected = 1;
        break;
    case MenuAction::Previous:
        if (menu.Selected > 1) --menu.Selected;
        break;
    case MenuAction::Next:
        if (menu.Selected < menu.ItemCount) ++menu.Selected;
        break;
    case MenuAction::Last:
        menu.Selected = menu.ItemCount;
        break;
    case MenuAction::None:
        break;
    }
    return false;
}
}  // namespace

void MenuRun(Menu& menu) {
    if (menu.ItemCount == 0) return;
    const MenuLayout layout = LayoutOf(menu);
    // The menu's area: the items, the blank row and the help area.
    ClearRows(menu.Top, int16_t(menu.Top + menu.ItemCount + layout.HelpRows), MenuBackAttr);
    const uint8_t startSelected = menu.Selected;
    FlushKeysHook();
    for (;;) {
        DrawItems(menu, layout);
        DrawHelp(menu, layout);
        const KeyCode key = GetKey();
        menu.Cancelled = false;
        if (Act(ActionOf(key), menu, startSelected)) return;
    }
}
