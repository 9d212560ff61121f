#include "app/program.hpp"

#include "app/frame.hpp"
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
constexpr TextAttribute WarningAttr = 12;  // light red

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

ExitProcedure PreviousExitProcedure;

// Runs on every way out, before the timer's procedure: the normal end and
// the no-port exit end through it, and so do a break, which DOS acts on at a
// prompt or a key poll of any screen, and a run-time error. It does what the
// normal end does, in its order: the supply off first, while the screen
// still shows where the program was, then the screen as DOS had it: empty,
// light grey, the cursor shown at the top left. The supply can be on only
// once a port is in use, so the no-port exit never writes a serial port.
void ApplicationExit() {
    RegisterExitProcedure(PreviousExitProcedure);
    if (SensorPowered) SensorPowerOff();
    ClearScreen(PlainAttr);
    SetCursorPos(1, 1);
    ShowCursor();
}

[[noreturn]] void NoPortExit() {
    PutText(10, 10, WarningAttr, "Tenhle pocitac nema seriovy port, cidlo neni kam pripojit.");
    PutText(25, 12, PlainAttr, "Konec libovolnou klavesou.");
    PressAnyKey();
    Terminate(0);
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

// What each main-menu choice does, by its number; Quit does nothing.
void (*const MainActions[])() = {ChooseThePort, SwitchThePower, RunManualMeasurement,
                                 RunAutomaticMeasurement, RunLogging};
static_assert(sizeof MainActions / sizeof MainActions[0] == Quit - 1, "an action per choice");

void MainLoop() {
    do {
        MenuRun(MainMenu);
        if (MainMenu.Cancelled) return;
        const uint8_t action = uint8_t(MainMenu.Selected - 1);
        if (action < Quit - 1) MainActions[action]();
    } while (MainMenu.Selected != Quit);
}
}  // namespace

void RunApplication() {
    TimerInit();
    KeyboardInit();
    ScreenInit();
    // Registered after the timer's, so it runs before it; the supply is off
    // until a reading or the user switches it on.
    SensorPowered = false;
    PreviousExitProcedure = RegisteredExitProcedure();
    RegisterExitProcedure(ApplicationExit);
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
    Terminate(0);  // the exit procedure switches the supply off and restores the screen
}
