// The whole program on the simulated PC: the start screen, the port menu
// built from the BIOS table, the no-port exit, the main loop's choices over
// scripted keys, the measurement screens over the bench's DHT22, and the
// two ways out with what they give back.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/unit/app_harness.hpp"
#include "tests/unit/key_codes.hpp"
#include "app/frame.hpp"
#include "app/measure.hpp"
#include "app/menus.hpp"
#include "app/program.hpp"
#include "console/keyboard.hpp"
#include "console/menu.hpp"
#include "console/screen.hpp"
#include "platform/exitproc.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/interrupts.hpp"
#include "sensor/link.hpp"
#include "sensor_on_uart.hpp"
#include "timing/tick.hpp"

namespace {

using SensorOnUart::WiredSensor;

using namespace TestKeys;
using namespace AppHarness;

constexpr uint16_t Com3 = 0x3E8;
constexpr uint16_t Com4 = 0x2E8;

constexpr uint32_t TextMemory = 0xB8000;
constexpr uint8_t SentinelChar = 0xB1;
constexpr uint8_t SentinelAttr = 0x5A;
constexpr uint8_t Highlight = 0x30;
constexpr uint8_t ItemColour = 3;
constexpr int MainBarWidth = 31;  // "Dlouhodobe mereni se zaznamem" and 2

const char* const Title = "Program na cteni hodnot z cidla vlhkosti a teploty AM2302/DHT22";
const char* const OnLabel = "Napajeni cidla: zapnute";
const char* const OffLabel = "Napajeni cidla: vypnute";
const char* const MainTitles[] = {"Port: COM1",   OffLabel, "Rucni mereni", "Automaticke mereni",
                                  "Dlouhodobe mereni se zaznamem", "Konec programu"};
const char* const ValuesOk = "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. ";
const char* const ValuesUnknown = "Vlhkost:     ? %, teplota:      ? stupnu C. ";
const char* const TimeoutNote = "Chyba komunikace - neprisel ocekavany signal!";
const char* const WiringNote = "Chyba zapojeni - na datove lince neni napeti!";
const char* const ChecksumNote = "Nesedi kontrolni soucet!";

// A menu bar row as MenuRun draws it from column 4.
std::string BarRow(const std::string& title) { return Padded("    " + title); }

// The text on a row from column 15, as the measurement screens show it.
std::string ReadingRow(const std::string& text) { return Padded(std::string(14, ' ') + text); }

void FillRow(int row) {
    for (int col = 1; col <= Columns; ++col) {
        Host::PokeWord(TextMemory + uint32_t((row - 1) * Columns + col - 1) * 2,
                       uint16_t(SentinelAttr << 8 | SentinelChar));
    }
}

// The values the program wrote to a port, in their order.
std::vector<uint8_t> WritesTo(uint16_t port) {
    std::vector<uint8_t> values;
    for (const Host::PortAccess& access : Host::PortLog()) {
        if (access.Write && !access.FromBios && access.Port == port) values.push_back(access.Value);
    }
    return values;
}

size_t AccessesWithin(uint16_t first, uint16_t last) {
    size_t count = 0;
    for (const Host::PortAccess& access : Host::PortLog()) {
        if (access.Port >= first && access.Port <= last) ++count;
    }
    return count;
}

// A UART (COM1 unless told) that keeps, for each write to its modem control
// register, one screen row as it was at that moment. Its status register
// reads 00h: no voltage on the data line.
struct ModemControlWatch {
    uint16_t Port = Com1;
    int Row = 1;
    std::vector<uint8_t> Values;
    std::vector<std::string> RowsSeen;

    void Attach() {
        Host::AttachDevice(
            Port, 8, [](uint16_t) { return uint8_t(0); },
            [this](uint16_t port, uint8_t value) {
                if (port != Port + ModemControl) return;
                Values.push_back(value);
                RowsSeen.push_back(Host::ScreenRow(Row));
            });
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    // The devices of a test point into its own objects.
    void TearDown() override { Host::Reset(); }
};

TEST_F(ApplicationTest, StartScreenShowsTheTitleRuleCreditAndMainMenu) {
    ASSERT_TRUE(WaitsForAKey());

    EXPECT_EQ(Host::VideoMode(), 3);
    EXPECT_EQ(Host::CursorShape() & 0x2000, 0x2000);  // hidden
    EXPECT_EQ(Host::ScreenRow(1), Padded(std::string(7, ' ') + Title));
    EXPECT_EQ(Attrs(1).substr(7, 63), std::string(63, char(4)));
    EXPECT_EQ(Host::ScreenRow(2), Padded(std::string(7, ' ') + std::string(63, '=')));
    EXPECT_EQ(Attrs(2).substr(7, 63), std::string(63, char(1)));
    EXPECT_EQ(Host::ScreenRow(3), Blanks());

    for (int item = 1; item <= 6; ++item) {
        const int row = 3 + item;
        EXPECT_EQ(Host::ScreenRow(row), BarRow(MainTitles[item - 1])) << row;
        EXPECT_EQ(Attrs(row), AttrsWith(Plain, 4, MainBarWidth, item == 1 ? Highlight : ItemColour)) << row;
    }
    EXPECT_EQ(Host::ScreenRow(10), Blanks());
    EXPECT_EQ(Host::ScreenRow(11), Padded("Tady si muzete vybrat port, na kterem mate cidlo pripojene."));
    for (int row = 12; row <= 24; ++row) EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;

    // The credit: from column 30, in dark grey, naming the program.
    const std::string credit = Host::ScreenRow(25);
    EXPECT_EQ(credit.substr(0, 29), std::string(29, ' '));
    ASSERT_NE(credit[29], ' ');
    const size_t last = credit.find_last_not_of(' ');
    EXPECT_NE(credit.find("VLHKOMER"), std::string::npos);
    EXPECT_EQ(Attrs(25).substr(29, last - 28), std::string(last - 28, char(8)));
}

TEST_F(ApplicationTest, EveryMainMenuItemShowsItsHelpLines) {
    struct Case {
        int Item;
        std::vector<std::string> Help;
    };
    const Case cases[] = {
        {1, {"Tady si muzete vybrat port, na kterem mate cidlo pripojene."}},
        {2,
         {"Stiskem Enteru muzete rucne zapnout nebo vypnout napajeni cidla (linku RTS).",
          "Ale neni to nutne, pred merenim se zapne a pred koncem programu vypne", "automaticky."}},
        {3, {"Mereni se spousti jednorazove stiskem klavesy."}},
        {4, {"Namerene hodnoty se na obrazovce aktualizuji automaticky kazde dve vteriny."}},
        {5,
         {"Meri se automaticky v zadanych casovych intervalech a vysledky se",
          "zaznamenavaji do souboru."}},
        {6, {"Nebo staci zmacknout Esc."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        SetUp();
        for (int i = 1; i < c.Item; ++i) Type({Down});
        ASSERT_TRUE(WaitsForAKey());
        EXPECT_EQ(Attrs(3 + c.Item), AttrsWith(Plain, 4, MainBarWidth, Highlight));
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(Host::ScreenRow(11 + int(j)), Padded(j < c.Help.size() ? c.Help[j] : "")) << j;
        }
    }
}

TEST_F(ApplicationTest, PortMenuOffersThePortsUpToTheFirstGapInTheBiosTable) {
    struct Case {
        const char* What;
        uint16_t Bases[4];
        std::vector<std::string> Items;
    };
    const Case cases[] = {
        {"COM1 and COM2", {Com1, Com2, 0, 0}, {"COM1", "COM2"}},
        {"COM3 behind a gap", {Com1, 0, Com4, 0}, {"COM1"}},
        {"COM4 behind a gap", {Com1, Com2, 0, Com4}, {"COM1", "COM2"}},
        {"all four", {Com1, Com2, Com3, Com4}, {"COM1", "COM2", "COM3", "COM4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        SetPorts(c.Bases[0], c.Bases[1], c.Bases[2], c.Bases[3]);
        Type({Enter});
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(PortMenu.ItemCount, c.Items.size());
        for (size_t i = 0; i < c.Items.size(); ++i) {
            const int row = 4 + int(i);
            EXPECT_EQ(Host::ScreenRow(row), BarRow(c.Items[i])) << row;
            EXPECT_EQ(Attrs(row), AttrsWith(Plain, 4, 6, i == 0 ? Highlight : ItemColour)) << row;
        }
        for (int row = 4 + int(c.Items.size()); row <= 24; ++row) {
            EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
        }
        EXPECT_EQ(Host::ScreenRow(1), Padded(std::string(7, ' ') + Title));
    }
}

TEST_F(ApplicationTest, NoComOneShowsTheNoPortMessageAndWaitsForAKey) {
    SetPorts(0, Com2, 0, 0);
    Host::SetTimeLimit(2000 * Ms);
    try {
        Host::RunProgram(RunApplication);
        FAIL() << "the program ended without a key";
    } catch (const Host::HostStop& stop) {
        EXPECT_EQ(stop.Why, "simulated time passed the time limit");
    }
    const std::string warning = "Tenhle pocitac nema seriovy port, cidlo neni kam pripojit.";
    const std::string prompt = "Konec libovolnou klavesou.";
    EXPECT_EQ(Host::ScreenRow(10), Padded(std::string(9, ' ') + warning));
    EXPECT_EQ(Attrs(10).substr(9, warning.size()), std::string(warning.size(), char(12)));
    EXPECT_EQ(Host::ScreenRow(12), Padded(std::string(24, ' ') + prompt));
    EXPECT_EQ(Attrs(12).substr(24, prompt.size()), std::string(prompt.size(), char(Plain)));
    for (int row = 4; row <= 9; ++row) EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
}

// The key that ends the no-port message may also be a break, which DOS acts
// on while the program waits: the same end, with code 255.
TEST_F(ApplicationTest, NoPortExitEndsOnAnyKeyOrABreakLeavingTheUartsAlone) {
    constexpr uint16_t CtrlBreak = 0xFFFF;
    struct Case {
        const char* What;
        uint16_t Bases[4];
        uint16_t Key;
        int Code;
    };
    const Case cases[] = {
        {"only COM2, a letter", {0, Com2, 0, 0}, 'a', 0},
        {"no port at all, Esc", {0, 0, 0, 0}, Esc, 0},
        {"COM2 to COM4, a function key", {0, Com2, Com3, Com4}, F1, 0},
        {"only COM2, Ctrl-C", {0, Com2, 0, 0}, CtrlC, 255},
        {"COM2 to COM4, Ctrl-Break", {0, Com2, Com3, Com4}, CtrlBreak, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        SetPorts(c.Bases[0], c.Bases[1], c.Bases[2], c.Bases[3]);
        // The link's variables get their start values only once a port is in
        // use: whatever they hold before must not lead the way out to a port.
        SensorPort = Com2;
        SensorPowered = true;
        Host::PushKey(Enter);  // typed before the message: not taken for the key
        Pause(500 * Ms);
        if (c.Key == CtrlBreak) {
            Pause(KeyGap);
            CtrlBreakBehindTheLastKey();
        } else {
            Type({c.Key});
        }

        EXPECT_EQ(ExitCode(), c.Code);
        EXPECT_GE(Host::NowMicroseconds(), ScriptAt);
        EXPECT_EQ(AccessesWithin(0x2F8, 0x2FF), 0u);
        EXPECT_EQ(AccessesWithin(0x3F8, 0x3FF), 0u);
        EXPECT_EQ(AccessesWithin(0x2E8, 0x2EF), 0u);
        EXPECT_EQ(AccessesWithin(0x3E8, 0x3EF), 0u);
        ExpectPlainScreenWithTheCursorShownAtTheTop();
        ExpectTheTimerGivenBack();
    }
}

TEST_F(ApplicationTest, EscAndTheLastItemEndTheProgramAlikeSwitchingTheSupplyOffFirst) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
        std::vector<uint8_t> Mcr;  // the program's writes to COM1's modem control
    };
    const Case cases[] = {
        {"Esc", {Esc}, {}},
        {"Konec programu", {End, Enter}, {}},
        {"Konec programu stepped to", {Down, Down, Down, Down, Down, Enter}, {}},
        {"Esc with the supply on", {Down, Enter, Esc}, {McrRts, McrOff}},
        {"Konec programu with the supply on", {Down, Enter, End, Enter}, {McrRts, McrOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        ModemControlWatch watch;
        watch.Attach();
        Type(c.Keys);

        EXPECT_EQ(ExitCode(), 0);
        EXPECT_EQ(watch.Values, c.Mcr);
        // The supply went off while the title was still on the screen.
        for (const std::string& row : watch.RowsSeen) {
            EXPECT_EQ(row, Padded(std::string(7, ' ') + Title));
        }
        ExpectPlainScreenWithTheCursorShownAtTheTop();
        ExpectTheTimerGivenBack();
    }
}

// DOS acts on a break at line input and at the key-available test (in a
// menu, Ctrl-C is only the character 3), and a run-time error can strike
// anywhere: the runtime's handler ends the program with 200, as a probe does
// here. Each way out leaves what the normal end leaves: the supply switched
// off on the port in use while the screen still showed the program, then
// the screen blank in light grey with the cursor shown at the top left.
TEST_F(ApplicationTest, EveryWayOutSwitchesTheSupplyOffAndLeavesAPlainScreen) {
    enum class Way { LastKey, CtrlC, CtrlBreak, RunTimeError };
    struct Case {
        const char* What;
        uint16_t Port;               // the port in use, whose modem control is watched
        std::vector<uint16_t> Keys;  // the way out comes right behind the last
        Way Out;
        int Code;
        std::vector<uint8_t> Mcr;
    };
    const Case cases[] = {
        {"Esc in the main menu, the supply on", Com1, {Down, Enter, Esc}, Way::LastKey, 0, {McrRts, McrOff}},
        {"Ctrl-C at the file name prompt, the supply off", Com1, {End, Up, Enter, Enter}, Way::CtrlC, 255, {}},
        {"Ctrl-Break at the file name prompt, the supply on",
         Com1, {Down, Enter, End, Up, Enter, Enter}, Way::CtrlBreak, 255, {McrRts, McrOff}},
        {"Ctrl-C at the interval prompt, COM2 in use and on",
         Com2, {Enter, Down, Enter, Down, Enter, End, Up, Enter, Down, Enter}, Way::CtrlC, 255, {McrRts, McrOff}},
        {"Ctrl-C in the automatic screen", Com1, {Down, Down, Down, Enter}, Way::CtrlC, 255, {McrRts, McrOff}},
        {"a run-time error during a manual reading", Com1, {Down, Down, Enter, 'x'}, Way::RunTimeError, 200,
         {McrRts, McrOff}},
        {"a run-time error in the main menu, COM2 in use and on",
         Com2, {Enter, Down, Enter, Down, Enter}, Way::RunTimeError, 200, {McrRts, McrOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        ModemControlWatch watch;
        watch.Port = c.Port;
        watch.Attach();
        InstallProbes();
        Type(c.Keys);
        if (c.Out == Way::CtrlC) CtrlCBehindTheLastKey();
        if (c.Out == Way::CtrlBreak) CtrlBreakBehindTheLastKey();
        if (c.Out == Way::RunTimeError) {
            Probes.push_back(Probe{ScriptAt + 500 * Ms, [] { Terminate(ExitCodeDivideError); }, false});
            Host::ScheduleKey(ScriptAt + 2000 * Ms, Esc);  // time runs on until the error
        }

        EXPECT_EQ(ExitCode(), c.Code);
        EXPECT_EQ(watch.Values, c.Mcr);
        if (!watch.RowsSeen.empty()) {
            EXPECT_EQ(watch.RowsSeen.back(), Padded(std::string(7, ' ') + Title));
        }
        EXPECT_FALSE(SensorPowered);
        const uint16_t otherPort = c.Port == Com1 ? Com2 : Com1;
        EXPECT_EQ(AccessesWithin(otherPort, otherPort + 7), 0u);
        ExpectPlainScreenWithTheCursorShownAtTheTop();
        EXPECT_EQ(Host::PitDivisor(), 65536u);
        const FarAddress vector8{Host::PeekWord(8 * 4), Host::PeekWord(8 * 4 + 2)};
        EXPECT_TRUE(vector8 == HostInterruptAddress(ProbeTick));
    }
}

TEST_F(ApplicationTest, ChoiceTwoSwitchesTheSupplyAndTheLabelFollows) {
    struct Case {
        int Presses;
        const char* Label;
        std::vector<uint8_t> Mcr;
    };
    const Case cases[] = {
        {1, OnLabel, {McrRts}},
        {2, OffLabel, {McrRts, McrOff}},
        {3, OnLabel, {McrRts, McrOff, McrRts}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Presses);
        SetUp();
        Type({Down});
        for (int i = 0; i < c.Presses; ++i) Type({Enter});
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(Host::ScreenRow(5), BarRow(c.Label));
        EXPECT_EQ(Attrs(5), AttrsWith(Plain, 4, MainBarWidth, Highlight));
        EXPECT_EQ(WritesTo(Com1 + ModemControl), c.Mcr);
        EXPECT_EQ(SensorPowered, c.Presses % 2 == 1);
    }
}

TEST_F(ApplicationTest, ChoosingThePortWhilePoweredSwitchesTheSupplyOffBeforeThePortMenu) {
    struct Case {
        const char* What;
        std::vector<uint16_t> PortKeys;
        std::string Row4, Row5;  // at the next wait for a key
    };
    const Case cases[] = {
        {"the port menu waiting", {}, BarRow("COM1"), BarRow("COM2")},
        {"the port menu left with Esc", {Esc}, BarRow("Port: COM1"), BarRow(OffLabel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        ModemControlWatch watch;
        watch.Row = 4;
        watch.Attach();
        Type({Down, Enter, Up, Enter});
        Type(c.PortKeys);
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(watch.Values, (std::vector<uint8_t>{McrRts, McrOff}));
        ASSERT_EQ(watch.RowsSeen.size(), 2u);
        EXPECT_EQ(watch.RowsSeen[1], BarRow("Port: COM1"));  // the main menu still shown
        EXPECT_FALSE(SensorPowered);
        EXPECT_EQ(Str(MenuItemAt(MainMenu, PowerItem).Title), OffLabel);
        EXPECT_EQ(Host::ScreenRow(4), c.Row4);
        EXPECT_EQ(Host::ScreenRow(5), c.Row5);
        EXPECT_EQ(SensorPort, Com1);
        EXPECT_EQ(Str(MenuItemAt(MainMenu, 1).Title), "Port: COM1");
    }
}

TEST_F(ApplicationTest, PortMenuChoiceSetsThePortAndItemOnesTitleAndEscKeepsThem) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;  // after the Enter on item 1
        uint16_t Port;
        const char* ItemTitle;
    };
    const Case cases[] = {
        {"Esc", {Esc}, Com1, "Port: COM1"},
        {"Esc after a move", {Down, Esc}, Com1, "Port: COM1"},
        {"COM1 taken again", {Enter}, Com1, "Port: COM1"},
        {"COM2", {Down, Enter}, Com2, "Port: COM2"},
        {"COM4", {End, Enter}, Com4, "Port: COM4"},
        {"COM2, then the port menu left with Esc", {Down, Enter, Enter, Esc}, Com2, "Port: COM2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        SetPorts(Com1, Com2, Com3, Com4);
        Type({Enter});
        Type(c.Keys);
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(SensorPort, c.Port);
        EXPECT_EQ(Str(MenuItemAt(MainMenu, 1).Title), c.ItemTitle);
        EXPECT_EQ(Host::ScreenRow(4), BarRow(c.ItemTitle));
        EXPECT_EQ(Host::ScreenRow(11), Padded("Tady si muzete vybrat port, na kterem mate cidlo pripojene."));
    }
}

TEST_F(ApplicationTest, ReadingAfterChoosingComTwoUsesItsModemLines) {
    Type({Enter, Down, Enter});       // COM2
    Type({Down, Down, Enter, 'x'});  // one manual reading
    ASSERT_TRUE(WaitsForAKey());

    EXPECT_EQ(WritesTo(Com2 + ModemControl), (std::vector<uint8_t>{McrRts, McrRts | McrDtr, McrRts}));
    EXPECT_EQ(AccessesWithin(0x3F8, 0x3FF), 0u);
    EXPECT_EQ(Host::ScreenRow(11), ReadingRow(TimeoutNote));  // nothing answers there
}

TEST_F(ApplicationTest, ManualReadingShowsTheValuesAndAnyProblem) {
    enum class Line { Working, BadChecksum, Absent, StatusZero };
    struct Case {
        const char* What;
        Line Kind;
        uint16_t Key;
        std::string Values, Problem;
    };
    const Case cases[] = {
        {"a working sensor", Line::Working, 'x', ValuesOk, ""},
        {"a working sensor, an arrow key", Line::Working, Down, ValuesOk, ""},
        {"a bad checksum", Line::BadChecksum, 'x', ValuesOk, ChecksumNote},
        {"no device: the line reads high, nothing answers", Line::Absent, 'x', ValuesUnknown, TimeoutNote},
        {"the status register reads 00h", Line::StatusZero, Enter, ValuesUnknown, WiringNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        Bench::Dht22Settings settings;
        if (c.Kind == Line::BadChecksum) {
            settings.UseFrame = true;
            settings.Frame = 0x01C800EA00;  // 45.6 %, 23.4 C, checksum 00h instead of B3h
        }
        WiredSensor line(settings);
        line.FixedStatus = c.Kind == Line::StatusZero;
        line.StatusValue = 0x00;
        if (c.Kind != Line::Absent) line.Attach();
        Type({Down, Down, Enter, c.Key});
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(Host::ScreenRow(10), ReadingRow(c.Values));
        EXPECT_EQ(Attrs(10), AttrsWith(Plain, 15, c.Values.size(), 2));
        EXPECT_EQ(Host::ScreenRow(11), ReadingRow(c.Problem));
        EXPECT_EQ(Attrs(11), AttrsWith(Plain, 15, c.Problem.size(), 4));
    }
}

TEST_F(ApplicationTest, KeysTypedDuringAManualReadingGiveOneReadingEach) {
    WiredSensor line;
    line.Attach();
    Type({Down, Down, Enter, 'x', 'y', Up});  // the second and third come during the first reading
    ASSERT_TRUE(WaitsForAKey());

    EXPECT_EQ(line.Sensor->Requests, 3u);
    EXPECT_EQ(line.Sensor->EarlyRequests, 0u);
    EXPECT_EQ(Host::ScreenRow(10), ReadingRow(ValuesOk));
}

// Readings start about 1, 3, 5 s after the automatic screen opens; keys
// 4 s in come during the wait for the third, which is still taken and shown.
TEST_F(ApplicationTest, AutomaticScreenEndsAfterTheReadingInProgressAndTheMainMenuComesBack) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
    };
    const Case cases[] = {
        {"a letter", {'x'}},
        {"Esc", {Esc}},
        {"an arrow key", {Down}},
        {"several keys", {Enter, 'a', End}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        WiredSensor line;
        line.Attach();
        Type({Down, Down, Down, Enter});
        Pause(4000 * Ms - KeyGap);
        Type(c.Keys);
        ASSERT_TRUE(WaitsForAKey());

        EXPECT_EQ(line.Sensor->Requests, 3u);
        EXPECT_EQ(Host::KeysWaiting(), 0u);
        EXPECT_EQ(Host::ScreenRow(7), BarRow("Automaticke mereni"));
        EXPECT_EQ(Attrs(7), AttrsWith(Plain, 4, MainBarWidth, Highlight));
        EXPECT_EQ(Host::ScreenRow(11),
                  Padded("Namerene hodnoty se na obrazovce aktualizuji automaticky kazde dve vteriny."));
    }
}

// The key test, watched: rows 10 and 11 as each test for a key finds them.
std::vector<std::string> RowsAtKeyTests;

bool WatchedKeyAvailable() {
    RowsAtKeyTests.push_back(Host::ScreenRow(10) + "|" + Host::ScreenRow(11));
    return DosKeyAvailable();
}

// Called on its own, so that a key left unread would still wait in the
// queue (a main menu drops the keys typed before it).
TEST_F(ApplicationTest, AutomaticScreenTestsForAKeyAfterEachShownReadingAndDiscardsTheKeys) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
    };
    const Case cases[] = {
        {"a letter", {'x'}},
        {"Esc", {Esc}},
        {"an extended key", {F1}},
        {"several keys", {Enter, 'a', Down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        WiredSensor line;
        line.Attach();
        TimerInit();
        KeyboardInit();
        ScreenInit();
        MenuInit(4, MainMenu);
        SensorPort = Com1;
        SensorPowered = false;
        SensorWaitMs = 0;
        RowsAtKeyTests.clear();
        KeyAvailableHook = WatchedKeyAvailable;
        Pause(4000 * Ms - KeyGap);
        Type(c.Keys);

        RunAutomaticMeasurement();
        EXPECT_EQ(line.Sensor->Requests, 3u);
        EXPECT_EQ(RowsAtKeyTests,
                  std::vector<std::string>(3, ReadingRow(ValuesOk) + "|" + Blanks()));
        EXPECT_EQ(Host::KeysWaiting(), 0u);
        for (int row = WorkAreaTop; row <= WorkAreaBottom; ++row) {
            EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
            EXPECT_EQ(Attrs(row), std::string(Columns, char(Plain))) << row;
        }
    }
}

// Rows 3 and 14 to 24 are scribbled on while the choice's screen waits (for
// choice 5, before its Enter opens the log menu); coming back, the main menu covers rows 4 to
// 13, so only the work area's clearing can blank the rows below.
TEST_F(ApplicationTest, ChoicesReturnToTheMainMenuWithTheWorkAreaCleared) {
    struct Case {
        const char* What;
        int Item;
        std::vector<uint16_t> Before, After;  // keys before and after the scribbling
    };
    const Case cases[] = {
        {"the port menu", 1, {Enter}, {Esc}},
        {"the manual screen", 3, {Down, Down, Enter}, {Esc}},
        {"the manual screen after a reading", 3, {Down, Down, Enter, 'x'}, {Esc}},
        {"the automatic screen", 4, {Down, Down, Down, Enter}, {'x'}},
        {"the log menu", 5, {Down, Down, Down, Down}, {Enter, Esc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetUp();
        WiredSensor line;
        line.Attach();
        InstallProbes();
        Type(c.Before);
        Probes.push_back(Probe{ScriptAt + 1500 * Ms, [] {
                                   FillRow(3);
                                   for (int row = 14; row <= 24; ++row) FillRow(row);
                               },
                               false});
        Pause(2000 * Ms);
        Type(c.After);
        ASSERT_TRUE(WaitsForAKey());

        ASSERT_TRUE(Probes[0].Done);
        EXPECT_EQ(Attrs(3 + c.Item), AttrsWith(Plain, 4, MainBarWidth, Highlight));
        EXPECT_EQ(Host::ScreenRow(3), std::string(Columns, char(SentinelChar)));
        for (int row = 14; row <= 24; ++row) {
            EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
            EXPECT_EQ(Attrs(row), std::string(Columns, char(Plain))) << row;
        }
        EXPECT_EQ(Host::ScreenRow(1), Padded(std::string(7, ' ') + Title));
        EXPECT_NE(Host::ScreenRow(25).find("VLHKOMER"), std::string::npos);
    }
}

}  // namespace
