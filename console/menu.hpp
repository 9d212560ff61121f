// The menu record: a vertical menu of up to MenuMaxItems items, each with a
// title and up to MenuMaxHelpLines help lines, the selected item and whether
// the last run ended with Esc. The operations here only fill the record;
// MenuRun (console/menurun.hpp) draws it and lets the user choose.
//
// Stores beyond the record's capacity are dropped without a trace: an
// eleventh item, an eleventh help line, a title for an item that does not
// exist. Texts are cut to their bounds. Items are numbered from 1.
#pragma once

#include <stdint.h>

#include "text/bounded.hpp"

constexpr uint8_t MenuMaxItems = 10;
constexpr uint8_t MenuMaxHelpLines = 10;
constexpr uint8_t MenuTitleLength = 70;
constexpr uint8_t MenuHelpLength = 80;

struct MenuItem {
    BoundedText<MenuTitleLength> Title;
    uint8_t HelpCount;
    BoundedText<MenuHelpLength> HelpLines[MenuMaxHelpLines];  // help line j at [j - 1]
};

struct Menu {
    uint8_t Top;        // screen row of item 1
    uint8_t ItemCount;  // items in use, 0 to MenuMaxItems
    uint8_t Selected;   // 1-based
    bool Cancelled;     // the last run ended with Esc
    MenuItem Items[MenuMaxItems];  // item i at [i - 1]
};

void MenuInit(uint8_t top, Menu& menu);
void MenuAddItem(const Text255& text, Menu& menu);
void MenuSetTitle(uint8_t index, const Text255& text, Menu& menu);
void MenuAddHelp(const Text255& text, Menu& menu);

// Adds items from a list of texts: each item's title, then its help lines,
// then nullptr to end the item.
void MenuAddTexts(const char* const* texts, uint8_t count, Menu& menu);

template <unsigned N>
void MenuAddTexts(const char* const (&texts)[N], Menu& menu) {
    MenuAddTexts(texts, uint8_t(N), menu);
}

// The item with 1-based number index; the caller keeps index in 1..ItemCount.
inline MenuItem& MenuItemAt(Menu& menu, uint8_t index) { return menu.Items[index - 1]; }
inline const MenuItem& MenuItemAt(const Menu& menu, uint8_t index) { return menu.Items[index - 1]; }
