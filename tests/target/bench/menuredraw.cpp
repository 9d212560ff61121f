// Bench test program for the menu's drawing: a menu of six items with one to
// three help lines each, at row 4 as the program's menus stand, run once
// with the keys of the script. Each key draws the menu again, so the
// difference in instructions between two scripts gives one redraw's cost.
#include "console/keyboard.hpp"
#include "console/menurun.hpp"
#include "console/screen.hpp"

void ProgramMain();

namespace {
Menu TestMenu{};

struct ItemText {
    const char* Title;
    const char* Help[3];
};

constexpr ItemText Items[] = {
    {"Port: COM1", {"Tady si muzete vybrat port, na kterem mate cidlo pripojene.", nullptr, nullptr}},
    {"Napajeni cidla: vypnute",
     {"Stiskem Enteru muzete rucne zapnout nebo vypnout napajeni cidla (linku RTS).",
      "Ale neni to nutne, pred merenim se zapne a pred koncem programu vypne", "automaticky."}},
    {"Rucni mereni", {"Mereni se spousti jednorazove stiskem klavesy.", nullptr, nullptr}},
    {"Automaticke mereni",
     {"Namerene hodnoty se na obrazovce aktualizuji automaticky kazde dve vteriny.", nullptr,
      nullptr}},
    {"Dlouhodobe mereni se zaznamem",
     {"Meri se automaticky v zadanych casovych intervalech a vysledky se",
      "zaznamenavaji do souboru.", nullptr}},
    {"Konec programu", {"Nebo staci zmacknout Esc.", nullptr, nullptr}},
};
}  // namespace

void ProgramMain() {
    KeyboardInit();
    ScreenInit();
    SetTextMode();
    HideCursor();
    MenuInit(4, TestMenu);
    for (const ItemText& item : Items) {
        MenuAddItem(item.Title, TestMenu);
        for (const char* help : item.Help) {
            if (help != nullptr) MenuAddHelp(help, TestMenu);
        }
    }
    MenuRun(TestMenu);
}
