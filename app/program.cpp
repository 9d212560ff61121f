#include "app/program.hpp"

#include "app/logging.hpp"
#include "app/measure.hpp"
#include "app/menus.hpp"
#include "console/keyboard.hpp"
#include "console/menurun.hpp"
#include "platform/exitproc.hpp"
#include "sensor/link.hpp"
#include "text/helpers.hpp"
#include "timing/tick.hpp"

namespace {
constexpr uint8_t MenuTop = 4;
constexpr uint8_t SerialPorts = 4;
constexpr TextAttribute TitleAttr = 4;   // red
constexpr TextAttribute RuleAttr = 1;    // blue
constexpr TextAttribute CreditAttr = 8;  // dark grey
constexpr TextAttribute WarningAttr = 12;  // light red
constexpr uint8_t RuleLength = 63;

const char* const TitleText = "Program na cteni hodnot z cidla vlhkosti a teploty AM2302/DHT22";
const char* const CreditText = "VLHKOMER";

// The main menu's items in their order; each choice's number is its place.
enum MainChoice : uint8_t { ChoosePort = 1, SwitchPower, Manual, Automatic, Logging, Quit };

// Each item's title, its help lines, and nullptr to end the item.
constexpr const char* MainTexts[] = {
    "Port: COM1",
    "Tady si muzete vybrat port, na kterem mate cidlo pripojene.",
    nullptr,
    "Napajeni cidla: vypnute",
    "Stiskem Enteru muzete rucne zapnout nebo vypnout napajeni cidla (linku RTS).",
    "Ale neni to nutne, pred merenim se zapne a pred koncem programu vypne",
    "automaticky.",
    nullptr,
    "Rucni mereni",
    "Mereni se spousti jednorazove stiskem klavesy.",
    nullptr,
    "Automaticke mereni",
    "Namerene hodnoty se na obrazovce aktualizuji automaticky kazde dve vteriny.",
    nullptr,
    "Dlouhodobe mereni se zaznamem",
    "Meri se automaticky v zadanych casovych intervalech a vysledky se",
    "zaznamenavaji do souboru.",
    nullptr,
    "Konec programu",
    "Nebo staci zmacknout Esc.",
    nullptr,
};

}  // namespace

void BuildMainMenu() {
    MenuInit(MenuTop, MainMenu);
    MenuAddTexts(MainTexts, MainMenu);
}

namespace {
// One item per port, "COM1" to "COM4"; the list ends at the first absent
// port, so a port behind a gap is not offered.
void BuildPortMenu() {
    MenuInit(MenuTop, PortMenu);
    for (uint8_t n = 1; n <= SerialPorts; ++n) {
        if (ComPortBase(n) == 0) return;
        MenuAddItem("COM" + IntToText(n), PortMenu);
    }
}

// The screen as DOS had it: empty, light grey, the cursor shown at the top.
[[noreturn]] void RestoreScreenAndEnd() {
    ClearScreen(PlainAttr);
    SetCursorPos(1, 1);
    ShowCursor();
    Terminate(0);
}

[[noreturn]] void NoPortExit() {
    PutText(10, 10, WarningAttr, "Tenhle pocitac nema seriovy port, cidlo neni kam pripojit.");
    PutText(25, 12, PlainAttr, "Konec libovolnou klavesou.");
    PressAnyKey();
    RestoreScreenAndEnd();
}

void ChooseThePort() {
    if (SensorPowered) SensorPowerOff();
    ClearWorkArea();
    MenuRun(PortMenu);
    if (!PortMenu.Cancelled) {
        SensorPort = ComPortBase(PortMenu.Selected);
        MenuSetTitle(ChoosePort, "Port: COM" + IntToText(PortMenu.Selected), MainMenu);
    }
    ClearWorkArea();
}

void SwitchThePower() {
    if (SensorPowered) {
        SensorPowerOff();
    } else {
        SensorPowerOn();
    }
}

void MainLoop() {
    do {
        MenuRun(MainMenu);
        if (MainMenu.Cancelled) return;
        switch (MainMenu.Selected) {
        case ChoosePort: ChooseThePort(); break;
        case SwitchPower: SwitchThePower(); break;
        case Manual: RunManualMeasurement(); break;
        case Automatic: RunAutomaticMeasurement(); break;
        case Logging: RunLogging(); break;
        default: break;
        }
    } while (MainMenu.Selected != Quit);
}
}  // namespace

void ShowTitle() {
    PutText(8, 1, TitleAttr, TitleText);
    PutText(8, 2, RuleAttr, RepeatChar(RuleLength, '='));
    PutText(30, 25, CreditAttr, CreditText);
}

void ClearWorkArea() { ClearRows(WorkAreaTop, WorkAreaBottom, PlainAttr); }

void RunApplication() {
    TimerInit();
    KeyboardInit();
    ScreenInit();
    SetTextMode();
    HideCursor();
    ShowTitle();
    BuildMainMenu();
    BuildPortMenu();
    if (PortMenu.ItemCount == 0) NoPortExit();
    InitLogging();
    SensorPort = ComPortBase(1);
    SensorPowered = false;
    SensorWaitMs = 0;
    MainLoop();
    if (SensorPowered) SensorPowerOff();
    RestoreScreenAndEnd();
}
