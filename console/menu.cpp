#include "console/menu.hpp"

void MenuInit(uint8_t top, Menu& menu) {
    // The old items' texts stay; MenuAddItem resets what it reuses.
    menu.Top = top;
    menu.ItemCount = 0;
    menu.Selected = 1;
    menu.Cancelled = false;
}

void MenuAddItem(const Text255& text, Menu& menu) {
    if (menu.ItemCount >= MenuMaxItems) return;
    ++menu.ItemCount;
    MenuItem& item = MenuItemAt(menu, menu.ItemCount);
    item.Title = text;
    item.HelpCount = 0;
}

void MenuSetTitle(uint8_t index, const Text255& text, Menu& menu) {
    if (index < 1 || index > menu.ItemCount) return;
    MenuItemAt(menu, index).Title = text;
}

void MenuAddHelp(const Text255& text, Menu& menu) {
    // A help line belongs to the item added last; with no item there is
    // nothing it could explain, so it is dropped.
    if (menu.ItemCount == 0) return;
    MenuItem& item = MenuItemAt(menu, menu.ItemCount);
    if (item.HelpCount >= MenuMaxHelpLines) return;
    ++item.HelpCount;
    item.HelpLines[item.HelpCount - 1] = text;
}

void MenuAddTexts(const char* const* texts, uint8_t count, Menu& menu) {
    bool title = true;
    for (uint8_t i = 0; i < count; ++i) {
        if (texts[i] == nullptr) {
            title = true;
        } else if (title) {
            MenuAddItem(texts[i], menu);
            title = false;
        } else {
            MenuAddHelp(texts[i], menu);
        }
    }
}
