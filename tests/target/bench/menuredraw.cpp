// Bench test program for the menu's drawing: the program's main menu (six
// items with one to three help lines each, at row 4), run once with the keys
// of the script. Each key draws the menu again, so the difference in
// instructions between two scripts gives one redraw's cost.
#include "app/menus.hpp"
#include "app/program.hpp"
#include "console/keyboard.hpp"
#include "console/menurun.hpp"
#include "console/screen.hpp"

void ProgramMain();

void ProgramMain() {
    KeyboardInit();
    ScreenInit();
    SetTextMode();
    HideCursor();
    BuildMainMenu();
    MenuRun(MainMenu);
}
