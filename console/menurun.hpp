// Drawing a menu and letting the user choose with the cursor keys.
//
// Items stand one below the other from row Top, each a bar from column 4 as
// wide as the longest title plus 2; the selected one in black on cyan. A
// blank row follows, then the selected item's help lines from column 1. The
// run ends with Enter (the choice taken) or Esc (Selected restored to what it
// was at the start, Cancelled set). Every key redraws the items and the whole
// help area; nothing is drawn after the key that ends the run. Keys typed
// before the run are dropped.
//
// Not handled: a Selected outside 1 to ItemCount at the start (the menu
// operations never leave it so); rows below 25 are clipped without notice.
#pragma once

#include <stdint.h>

#include "console/menu.hpp"
#include "console/screen.hpp"

extern TextAttribute MenuItemAttr;     // items not selected
extern uint8_t MenuHighlightColor;     // background of the selected item
extern TextAttribute MenuBackAttr;     // the menu's area and the help lines

void MenuRun(Menu& menu);
