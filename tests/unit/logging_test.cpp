// Long-term logging on the simulated PC: the log menu's record, the two
// dialogs as tables of typed answers, and whole logging runs of the program
// over the bench's DHT22 with the log file in a fresh folder per test, among
// them the runs whose file cannot be written: read-only, in a folder that is
// missing, on a disk that fills up, a file that goes away during a run; and
// runs over a sensor that hangs with the line low, or over nothing at all.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/logging.hpp"
#include "app/menus.hpp"
#include "console/screen.hpp"
#include "platform/host/hostcontrol.hpp"
#include "sensor/link.hpp"
#include "sensor_on_uart.hpp"
#include "tests/unit/app_harness.hpp"
#include "tests/unit/key_codes.hpp"
#include "tests/unit/test_folder.hpp"

namespace {

using namespace AppHarness;
using namespace TestKeys;
using SensorOnUart::WiredSensor;

constexpr uint8_t Highlight = 0x30;

const std::string Separator = std::string(40, '-') + "\r\n";
const std::string Header = "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky\r\n";
const std::string Intro =
    "Probiha automaticke mereni v zadanych intervalech.\r\n"
    "Pro ukonceni a navrat do hlavni nabidky stisknete Esc.\r\n\r\n";
const std::string RecordingError = ", ** Chyba zaznamu!";
const std::string Values = "45.6, 23.4";
const std::string WiringError = ", , ** Chyba zapojeni - na datove lince neni napeti!";
const std::string TimeoutError = ", , ** Chyba komunikace - neprisel ocekavany signal!";
constexpr uint16_t FileNotFound = 0x02;
constexpr uint16_t DriveNotReady = 0x15;
constexpr uint16_t WriteFault = 0x1D;
// Room for part of a reading line: any group fails part-way.
constexpr int64_t AlmostFullDisk = 20;
// Room for a reading line (32 bytes), but not for the separator and the
// header (94) with it.
constexpr int64_t RoomForALine = 50;
const char* const Title = "Program na cteni hodnot z cidla vlhkosti a teploty AM2302/DHT22";
const char* const FileTitle = "Soubor pro zaznam: ";

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of the logging runs on the screen that carry a reading: those
// that start with the date.
std::vector<std::string> ShownReadings() {
    std::vector<std::string> lines;
    std::istringstream out(Host::StdOut());
    for (std::string line; std::getline(out, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && isdigit(uint8_t(line[0]))) lines.push_back(line);
    }
    return lines;
}

// Seconds of the day in a line's "D.M.YYYY, HH:MM:SS" stamp.
int StampSeconds(const std::string& line) {
    std::smatch m;
    static const std::regex stamp(R"(^\d+\.\d+\.\d{4}, (\d\d):(\d\d):(\d\d), )");
    if (!std::regex_search(line, m, stamp)) return -1;
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
}

// What the screen's standard output shows from the first logging run on.
std::string RunOutput() {
    const std::string out = Host::StdOut();
    const size_t start = out.find("Probiha");
    return start == std::string::npos ? std::string() : out.substr(start);
}

// A line without its "D.M.YYYY, HH:MM:SS, " stamp.
std::string ReadingOf(const std::string& line) {
    static const std::regex stamp(R"(^\d+\.\d+\.\d{4}, \d\d:\d\d:\d\d, )");
    return std::regex_replace(line, stamp, "");
}

bool Noted(const std::string& line) {
    return line.size() >= RecordingError.size() &&
           line.compare(line.size() - RecordingError.size(), RecordingError.size(), RecordingError) == 0;
}

// Every reading line carries the recording note.
void ExpectEveryLineNoted(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        EXPECT_EQ(line.substr(line.size() - RecordingError.size()), RecordingError) << line;
    }
}

// A run that could not create its file: the warning naming it, then the
// header and the reading lines, each with the recording note.
void ExpectMeasuredWithoutARecord(const std::string& name, const std::vector<std::string>& lines) {
    ExpectEveryLineNoted(lines);
    EXPECT_EQ(RunOutput(), Intro + "** Pozor, soubor " + name + " se nepodarilo vytvorit.\r\n" +
                               "** Merime bez zaznamu!\r\n\r\n" + Header + Lines(lines));
}

// An action once the screen shows at least n reading lines.
void AfterReadings(size_t n, std::function<void()> action) {
    Probes.push_back(Probe{0, std::move(action), false, [n] { return ShownReadings().size() >= n; }});
}

// Runs a part of the program on the screen as the program sets it up; a
// stop is a failure.
void RunPart(void (*part)()) {
    try {
        ScreenInit();
        Host::RunProgram(part);
    } catch (const Host::HostStop& stop) {
        ADD_FAILURE() << "stopped: " << stop.Why;
    }
}

// A fault in the file during a run of four readings: it strikes once the
// screen shows After readings (0: before the run starts), and Mend, when
// there is one, lifts it once the next reading is shown. Afterwards the file
// holds the shown readings of the indexes Alone, with no header, then
// Blocks, each a separator, the header and the shown readings of those
// indexes; the readings Noted carry the recording note, no others.
struct FileFault {
    const char* What;
    size_t After;
    std::function<void()> Strike;
    std::function<void()> Mend;
    std::vector<std::vector<size_t>> Blocks;
    std::vector<size_t> Noted;
    std::vector<size_t> Alone = {};
};

// The log menu is on the screen again after a run: its item "Start" on row 6.
bool LogMenuShown() { return Host::ScreenRow(6) == Padded("    Start"); }

class LoggingTest : public ::testing::Test, protected TestFolder {
protected:
    void SetUp() override {
        ResetMachine();
        ASSERT_TRUE(MakeFolder("vlhkomer-log-"));
        Host::SetDateTime(2024, 3, 7, 8, 5, 9);
        Line.Attach();
        InstallProbes();
    }

    void TearDown() override {
        Host::Reset();
        RemoveFolder();
    }

    // The keys to the log menu, its interval set to 2 s, and Start.
    static void StartLoggingEveryTwoSeconds() {
        Type({Down, Down, Down, Down, Enter});
        Type({Down, Enter});
        for (const char* answer : {"0", "0", "2"}) Host::PushInputLine(answer);
        Type({Down, Enter});
    }

    // A fresh machine, folder and sensor for the next case of a table.
    void Fresh() {
        TearDown();
        Line = WiredSensor();
        SetUp();
    }

    void RunWithFileFault(const FileFault& fault) {
        SCOPED_TRACE(fault.What);
        Fresh();
        StartLoggingEveryTwoSeconds();
        AfterReadings(fault.After, fault.Strike);
        if (fault.Mend) AfterReadings(fault.After + 1, fault.Mend);
        AfterReadings(4, [] { Host::PushKey(Esc); });
        ASSERT_TRUE(WaitsForAKey());

        const std::vector<std::string> lines = ShownReadings();
        ASSERT_EQ(lines.size(), 4u);
        std::string file;
        for (size_t i : fault.Alone) file += lines[i] + "\r\n";
        for (const std::vector<size_t>& block : fault.Blocks) {
            file += Separator + Header;
            for (size_t i : block) file += lines[i] + "\r\n";
        }
        EXPECT_EQ(Content("NAMERENO.CSV"), file);
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool noted = std::find(fault.Noted.begin(), fault.Noted.end(), i) != fault.Noted.end();
            EXPECT_EQ(Noted(lines[i]), noted) << lines[i];
        }
        EXPECT_EQ(RunOutput(), Intro + Header + Lines(lines));
        EXPECT_EQ(Host::OpenHandles(), 0);
    }

    WiredSensor Line;
};

TEST_F(LoggingTest, LogMenuHoldsItsFourItemsAndTheirHelpLines) {
    RunPart([] { InitLogging(); });
    struct Item {
        const char* Title;
        std::vector<std::string> Help;
    };
    const Item items[] = {
        {"Soubor pro zaznam: NAMERENO.CSV",
         {"Tady si nastavte jmeno souboru, do ktereho chcete ukladat namerene hodnoty.",
          "Pokud soubor neexistuje, bude vytvoren. Pokud existuje, budou se nova",
          "mereni pripisovat na jeho konec.",
          "Na koncovce nezalezi, vnitrni format je vzdy CSV (hodnoty oddelene carkami).",
          "Cist se da bud primo jako cisty text, nebo dale zpracovat treba Excelem."}},
        {"Interval mereni: 00:01:00",
         {"Tady zadejte, jak casto se ma merit (interval v hodinach, minutach",
          "a vterinach). Puvodni hodnoty jsou zobrazeny v <zavorkach>, stisknutim",
          "Enteru bez zadavani noveho cisla ponechate to puvodni."}},
        {"Start", {"Timhle se mereni odstartuje."}},
        {"Zpet", {"Timhle nebo klavesou Esc se vratite na hlavni nabidku."}},
    };
    EXPECT_EQ(LogMenu.Top, 4);
    EXPECT_EQ(LogMenu.Selected, 1);
    ASSERT_EQ(LogMenu.ItemCount, 4);
    for (uint8_t i = 1; i <= 4; ++i) {
        const MenuItem& item = MenuItemAt(LogMenu, i);
        EXPECT_EQ(Str(item.Title), items[i - 1].Title);
        std::vector<std::string> help;
        for (uint8_t j = 0; j < item.HelpCount; ++j) help.push_back(Str(item.HelpLines[j]));
        EXPECT_EQ(help, items[i - 1].Help) << "item " << int(i);
    }
    EXPECT_EQ(Str(LogFileName), "NAMERENO.CSV");
    EXPECT_EQ(LogInterval, 60);
}

// Each case: the interval before, the three answers, the title and interval
// after, and the prompts that the next dialog then offers.
TEST_F(LoggingTest, IntervalDialogKeepsHoursAndMinutesIn16BitsAndTheIntervalAtLeastTwo) {
    struct Case {
        int32_t Before;
        const char* Answers[3];
        const char* Title;
        int32_t After;
        const char* Next[3];
    };
    const Case cases[] = {
        {60, {"0", "0", "0"}, "00:00:00", 2, {"00", "00", "02"}},
        {60, {"", "90", ""}, "00:90:00", 5400, {"01", "30", "00"}},
        {60, {"-1", "0", ""}, "65535:00:00", 235926000, {"65535", "00", "00"}},
        {0, {"65536", "", "7"}, "00:00:07", 7, {"00", "00", "07"}},
        {60, {"0", "0", "-5"}, "00:00:-5", 2, {"00", "00", "02"}},
        // 2^31 - 1 seconds and one minute more wrap to a negative sum.
        {60, {"", "", "2147483647"}, "00:01:2147483647", 2, {"00", "00", "02"}},
        {3725, {"", "", ""}, "01:02:05", 3725, {"01", "02", "05"}},
        {60, {"abc", "5", "x1"}, "00:05:00", 300, {"00", "05", "00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answers[0] + std::string("/") + c.Answers[1] + "/" + c.Answers[2]);
        RunPart([] { InitLogging(); });
        LogInterval = c.Before;
        for (const char* answer : c.Answers) Host::PushInputLine(answer);
        Host::ClearStdOut();
        RunPart([] { EditLogInterval(); });
        EXPECT_EQ(Str(MenuItemAt(LogMenu, 2).Title), std::string("Interval mereni: ") + c.Title);
        EXPECT_EQ(LogInterval, c.After);

        for (int i = 0; i < 3; ++i) Host::PushInputLine("");
        Host::ClearStdOut();
        RunPart([] { EditLogInterval(); });
        EXPECT_EQ(Host::StdOut(), std::string("Zadejte interval v hodinach, minutach a sekundach.\r\n") +
                                      "Hodiny <" + c.Next[0] + ">: \r\n" +
                                      "Minuty <" + c.Next[1] + ">: \r\n" +
                                      "Sekundy <" + c.Next[2] + ">: \r\n");
        EXPECT_EQ(LogInterval, c.After < 2 ? 2 : c.After);
    }
}

// The dialogs clear their rows and draw the frame again; the menu's items
// (rows 4 to 7) and the blank row under them are not touched.
TEST_F(LoggingTest, DialogsClearTheirRowsRedrawTheFrameAndLeaveTheMenuItemsAlone) {
    RunPart([] { InitLogging(); });
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= Columns; ++col) {
            Host::PokeWord(0xB8000 + uint32_t((row - 1) * Columns + col - 1) * 2, 0x5AB1);
        }
    }
    for (const char* answer : {"1", "2", "3", "x.csv"}) Host::PushInputLine(answer);
    RunPart([] {
        EditLogInterval();
        EditLogFileName();
    });
    ExpectTheFrame();
    for (int row = 4; row <= 24; ++row) {
        const bool dialog = row >= 9;
        EXPECT_EQ(Host::ScreenRow(row), dialog ? Blanks() : std::string(Columns, char(0xB1))) << row;
        EXPECT_EQ(Attrs(row), std::string(Columns, char(dialog ? Plain : 0x5A))) << row;
    }
    EXPECT_EQ(Host::CursorShape() & 0x2000, 0x2000);  // hidden again
}

// Each Esc at a prompt ends DOS's input line with "\" and starts a new row,
// so enough of them scroll the whole screen. Once the dialog is done, the
// title and the credit are back, in the log menu and in the main menu after
// it, and the answers typed after the Esc keys are the ones taken.
TEST_F(LoggingTest, TheFrameIsBackAfterADialogAnsweredWithEscKeys) {
    const std::string escs(20, '\x1b');
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;      // from the log menu: the dialog's item
        std::vector<std::string> Lines;  // the answers as typed
        std::vector<uint16_t> After;     // keys once the dialog is done
        std::string Row4;                // the first menu item then shown
        std::string Name;
        int32_t Interval;
    };
    const Case cases[] = {
        {"the file name, Esc keys before the name", {Enter}, {escs + "data.csv"}, {},
         std::string("    ") + FileTitle + "DATA.CSV", "DATA.CSV", 60},
        {"the file name, Esc keys alone", {Enter}, {escs}, {},
         std::string("    ") + FileTitle + "NAMERENO.CSV", "NAMERENO.CSV", 60},
        {"the interval, Esc keys at every prompt", {Down, Enter}, {"\x1b\x1b\x1b" "1", escs + "2", escs + "3"}, {},
         std::string("    ") + FileTitle + "NAMERENO.CSV", "NAMERENO.CSV", 3723},
        {"the file name, then back in the main menu", {Enter}, {escs + "a.csv"}, {Esc}, "    Port: COM1",
         "A.CSV", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        Type({Down, Down, Down, Down, Enter});
        Type(c.Keys);
        for (const std::string& line : c.Lines) Host::PushInputLine(line);
        Type(c.After);
        ASSERT_TRUE(WaitsForAKey());

        ExpectTheFrame();
        EXPECT_EQ(Host::ScreenRow(4), Padded(c.Row4));
        for (int row = 14; row <= 24; ++row) EXPECT_EQ(Host::ScreenRow(row), Blanks()) << row;
        EXPECT_EQ(Str(LogFileName), c.Name);
        EXPECT_EQ(LogInterval, c.Interval);
    }
}

TEST_F(LoggingTest, FileNameDialogTakesTheAnswerInCapitalsAndUpTo79Characters) {
    const std::string name79 = "d:\\" + std::string(72, 'n') + ".csv";
    const std::string name80 = name79 + "x";
    std::string upper79 = name79;
    for (char& ch : upper79) ch = char(toupper(uint8_t(ch)));
    struct Case {
        std::string Answer, Name;
    };
    const Case cases[] = {
        {"data.csv", "DATA.CSV"},
        {"", "NAMERENO.CSV"},
        {"   ", "   "},
        {" mereni 1.txt ", " MERENI 1.TXT "},
        {"a:\\Zaznam\\Log-\xe1.csv", "A:\\ZAZNAM\\LOG-\xe1.CSV"},
        {name79, upper79},
        {name80, upper79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        RunPart([] { InitLogging(); });
        Host::PushInputLine(c.Answer);
        Host::ClearStdOut();
        RunPart([] { EditLogFileName(); });
        EXPECT_EQ(Host::StdOut(), "Zadejte jmeno souboru <NAMERENO.CSV>: " + c.Answer.substr(0, 255) + "\r\n");
        EXPECT_EQ(Str(LogFileName), c.Name);
        EXPECT_EQ(Str(MenuItemAt(LogMenu, 1).Title), (FileTitle + c.Name).substr(0, 70));
    }
}

TEST_F(LoggingTest, FirstRunCreatesTheFileWithSeparatorHeaderAndOneStampedLinePerReading) {
    StartLoggingEveryTwoSeconds();
    AfterReadings(3, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 3u);
    // The time is taken before the reading, whose power-up wait comes first.
    EXPECT_EQ(lines[0], "7.3.2024, 08:05:09, 45.6, 23.4");
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(7\.3\.2024, 08:05:\d\d, 45\.6, 23\.4)")))
            << lines[i];
        if (i > 0) {
            // Two whole seconds of pause, and the sensor's own 2 s between
            // requests, which may take the start into the next second.
            const int gap = StampSeconds(lines[i]) - StampSeconds(lines[i - 1]);
            EXPECT_TRUE(gap == 2 || gap == 3) << gap;
        }
    }
    EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines(lines));
    EXPECT_EQ(RunOutput(), Intro + Header + Lines(lines));
    EXPECT_EQ(Host::OpenHandles(), 0);

    // Back in the log menu: the title and credit drawn again, "Start" selected.
    EXPECT_EQ(Host::ScreenRow(1), Padded(std::string(7, ' ') + Title));
    EXPECT_NE(Host::ScreenRow(25).find("VLHKOMER"), std::string::npos);
    EXPECT_EQ(Host::ScreenRow(4), Padded(std::string("    ") + FileTitle + "NAMERENO.CSV"));
    EXPECT_EQ(Host::ScreenRow(5), Padded("    Interval mereni: 00:00:02"));
    EXPECT_TRUE(LogMenuShown());
    EXPECT_EQ(Host::ScreenAttr(4, 6), Highlight);
    EXPECT_NE(Host::ScreenAttr(4, 5), Highlight);
    EXPECT_EQ(Host::ScreenRow(9), Padded("Timhle se mereni odstartuje."));
    EXPECT_EQ(Host::CursorShape() & 0x2000, 0x2000);
}

TEST_F(LoggingTest, LaterRunsAppendTheirBlocksAndLeaveWhatTheFileHeld) {
    const std::string earlier = Separator + Header + "6.3.2024, 18:30:10, 45.8, 23.5\r\n";
    Put("NAMERENO.CSV", earlier);
    StartLoggingEveryTwoSeconds();
    AfterReadings(2, [] { Host::PushKey(Esc); });
    Probes.push_back(Probe{0, [] { Host::PushKey(Enter); }, false,
                           [] { return ShownReadings().size() >= 2 && LogMenuShown(); }});
    AfterReadings(3, [] { Host::PushKey(Esc); });
    // A key far later keeps time running while the log menu waits for the
    // probe's Enter; it leaves the log menu in the end.
    Host::ScheduleKey(ScriptAt + 30000 * Ms, Esc);
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Content("NAMERENO.CSV"), earlier + Separator + Header + Lines({lines[0], lines[1]}) +
                                           Separator + Header + Lines({lines[2]}));
}

TEST_F(LoggingTest, AFileThatCannotBeWrittenStaysAsItWasAndEveryLineCarriesTheNote) {
    const std::string earlier = "old\r\n";
    Put("NAMERENO.CSV", earlier);
    chmod(PathOf("NAMERENO.CSV").c_str(), 0444);
    StartLoggingEveryTwoSeconds();
    AfterReadings(2, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(7\.3\.2024, 08:05:\d\d, 45\.6, 23\.4, \*\* Chyba zaznamu!)")))
            << line;
    }
    EXPECT_EQ(RunOutput(), Intro + Header + Lines(lines));  // no warning: the file opens for reading
    EXPECT_EQ(Content("NAMERENO.CSV"), earlier);
    EXPECT_EQ(Host::OpenHandles(), 0);
}

// A file that exists but opens for nothing (another program holds it, say):
// making sure that it exists must not create it afresh, which would empty it.
TEST_F(LoggingTest, AFileThatExistsButCannotBeOpenedIsNeverEmptied) {
    const std::string earlier = Separator + Header + "6.3.2024, 18:30:10, 45.8, 23.5\r\n";
    Put("NAMERENO.CSV", earlier);
    constexpr uint16_t AccessDenied = 5;
    for (int nth = 1; nth <= 20; ++nth) Host::FailFileService(Host::FileService::Open, AccessDenied, nth);
    StartLoggingEveryTwoSeconds();
    AfterReadings(2, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 2u);
    ExpectMeasuredWithoutARecord("NAMERENO.CSV", lines);
    EXPECT_EQ(Content("NAMERENO.CSV"), earlier);
}

TEST_F(LoggingTest, ANameInAMissingFolderWarnsThenMeasuresWithoutARecord) {
    Type({Down, Down, Down, Down, Enter, Enter});
    Host::PushInputLine("chybi\\log.csv");
    Type({Down, Enter});
    for (const char* answer : {"0", "0", "2"}) Host::PushInputLine(answer);
    Type({Down, Enter});
    AfterReadings(2, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 2u);
    ExpectMeasuredWithoutARecord("CHYBI\\LOG.CSV", lines);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

// The disk fills up in the middle of the third line and has room again for
// the fourth: the file holds whole lines only, the third is missing.
TEST_F(LoggingTest, AFullDiskCostsTheLineItCutAndTheNextLineIsWrittenInFull) {
    const size_t line = std::string("7.3.2024, 08:05:09, 45.6, 23.4\r\n").size();
    Host::SetDiskFree(int64_t(Separator.size() + Header.size() + 2 * line + 10));
    StartLoggingEveryTwoSeconds();
    AfterReadings(3, [] { Host::SetDiskFree(-1); });
    AfterReadings(4, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 4u);
    ExpectEveryLineNoted({lines[2]});
    for (size_t i : {0, 1, 3}) EXPECT_EQ(lines[i].find("**"), std::string::npos) << lines[i];
    EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines({lines[0], lines[1], lines[3]}));
}

// The separator and header that fail at the start go in before the first
// line that lands, and only then; no line of a run is ever in the file
// without its header.
TEST_F(LoggingTest, AHeaderThatFailedGoesInBeforeTheFirstLineThatLands) {
    using Host::FileService;
    // The opens of a run: 1 tests that the file exists, 2 appends the
    // header, 3 the first reading.
    const FileFault faults[] = {
        {"the drive not ready for the header", 0,
         [] { Host::FailFileService(FileService::Open, DriveNotReady, 2); }, nullptr, {{0, 1, 2, 3}}, {}},
        {"the header's write fails", 0, [] { Host::FailFileService(FileService::Write, WriteFault); },
         nullptr, {{0, 1, 2, 3}}, {}},
        {"the drive not ready for the header and the first reading", 0,
         [] {
             Host::FailFileService(FileService::Open, DriveNotReady, 2);
             Host::FailFileService(FileService::Open, DriveNotReady, 3);
         },
         nullptr, {{1, 2, 3}}, {0}},
        {"the disk full until the first reading is shown", 0, [] { Host::SetDiskFree(AlmostFullDisk); },
         [] { Host::SetDiskFree(-1); }, {{1, 2, 3}}, {0}},
        {"the header in, the first reading not", 0,
         [] { Host::FailFileService(FileService::Open, DriveNotReady, 3); }, nullptr, {{1, 2, 3}}, {0}},
        // A reading that fits is worth more than its header, which waits
        // for the next line.
        {"room for the first reading, not for its header", 0, [] { Host::SetDiskFree(RoomForALine); },
         [] { Host::SetDiskFree(-1); }, {{1, 2, 3}}, {}, {0}},
        {"room for one reading of four", 0, [] { Host::SetDiskFree(RoomForALine); }, nullptr, {}, {1, 2, 3},
         {0}},
    };
    for (const FileFault& fault : faults) RunWithFileFault(fault);
}

// The file goes away after two lines (a floppy swapped, the file deleted):
// the next line that lands creates it again and starts it with the
// separator and the header. A file that is there after all is appended to,
// never emptied.
TEST_F(LoggingTest, ALineThatFindsTheFileGoneCreatesItAgainWithSeparatorAndHeader) {
    using Host::FileService;
    const auto remove = [this] { std::filesystem::remove(PathOf("NAMERENO.CSV")); };
    const FileFault faults[] = {
        {"deleted", 2, remove, nullptr, {{2, 3}}, {}},
        {"deleted, and the drive not ready to create it", 2,
         [remove] {
             remove();
             Host::FailFileService(FileService::CreateNew, DriveNotReady);
         },
         nullptr, {{3}}, {2}},
        // The new file stays empty rather than end in part of a line.
        {"deleted, and the disk full for one reading", 2,
         [remove] {
             remove();
             Host::SetDiskFree(AlmostFullDisk);
         },
         [] { Host::SetDiskFree(-1); }, {{3}}, {2}},
        {"reported missing, but there when created", 2,
         [] { Host::FailFileService(FileService::Open, FileNotFound); }, nullptr, {{0, 1}, {2, 3}}, {}},
    };
    for (const FileFault& fault : faults) RunWithFileFault(fault);
}

// Another disk put in with a file of that name (or the file written to by
// something else during the run): the run's next line goes in behind what
// the file holds, after the run's separator and header, so that every block
// starts with its header. The lines after it follow in the same block.
TEST_F(LoggingTest, AFileThatHoldsOtherContentGetsTheSeparatorAndHeaderBeforeTheNextLine) {
    const std::string other = "1.1.2020, 10:00:00, 50.0, 20.0\r\n";
    struct Case {
        const char* What;
        bool Keep;  // the run's two lines stay before the other content
    };
    for (const Case c : {Case{"another disk's file", false}, Case{"written to by another program", true}}) {
        SCOPED_TRACE(c.What);
        Fresh();
        StartLoggingEveryTwoSeconds();
        AfterReadings(2, [this, &other, c] {
            std::ofstream file(PathOf("NAMERENO.CSV"), c.Keep ? std::ios::binary | std::ios::app : std::ios::binary);
            file << other;
        });
        AfterReadings(4, [] { Host::PushKey(Esc); });
        ASSERT_TRUE(WaitsForAKey());

        const std::vector<std::string> lines = ShownReadings();
        ASSERT_EQ(lines.size(), 4u);
        const std::string before = c.Keep ? Separator + Header + Lines({lines[0], lines[1]}) : "";
        EXPECT_EQ(Content("NAMERENO.CSV"), before + other + Separator + Header + Lines({lines[2], lines[3]}));
        for (const std::string& line : lines) EXPECT_FALSE(Noted(line)) << line;
    }
}

// A DHT22 may lock up holding the data line low, and only a loss of supply
// frees it. This one hangs in its third answer: that reading times out, the
// next two find no voltage on the line, the supply goes off, and the
// reading after that switches it on again and gets values.
TEST_F(LoggingTest, ASensorHungWithTheLineLowIsPowerCycledAfterTwoReadingsWithoutVoltage) {
    Bench::Dht22Settings settings;
    settings.Fault = Bench::Dht22Fault::StuckLow;
    settings.FaultEvery = 3;
    *Line.Sensor = Bench::Dht22(settings);
    StartLoggingEveryTwoSeconds();
    AfterReadings(7, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> expected = {Values,      Values,      TimeoutError, WiringError,
                                               WiringError, Values,      Values};
    std::vector<std::string> readings;
    for (const std::string& line : lines) readings.push_back(ReadingOf(line));
    EXPECT_EQ(readings, expected);
    EXPECT_EQ(std::count_if(Line.McrWrites.begin(), Line.McrWrites.end(),
                            [](const SensorOnUart::McrWrite& w) { return w.Value == 0; }),
              1);
    EXPECT_EQ(Line.Sensor->EarlyRequests, 0u);
    EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines(lines));
}

// Which readings of a run find voltage on the line (the others read it low,
// as with nothing wired), and whether the supply is on after each: only two
// low readings in a row switch it off, and the count starts again after.
TEST_F(LoggingTest, TwoReadingsInARowWithoutVoltageSwitchTheSupplyOff) {
    struct Case {
        const char* What;
        std::vector<bool> Voltage;
        std::vector<bool> PoweredAfter;
    };
    const Case cases[] = {
        // Once only: a line still without voltage after the power-up has
        // nothing on it that a power cycle frees.
        {"never", {false, false, false, false, false}, {true, false, true, true, true}},
        {"every second reading", {false, true, false, true, false}, {true, true, true, true, true}},
        {"lost after one", {true, false, false, true, true}, {true, true, false, true, true}},
        {"lost for three", {true, false, false, false, true}, {true, true, false, true, true}},
        {"lost twice", {false, false, true, false, false, true}, {true, false, true, true, false, true}},
        {"lost for good, found, lost again", {false, false, false, false, true, false, false},
         {true, false, true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        std::vector<bool> powered;
        const size_t n = c.Voltage.size();
        Line.FixedStatus = !c.Voltage[0];
        for (size_t i = 1; i <= n; ++i) {
            AfterReadings(i, [this, &c, &powered, i, n] {
                powered.push_back(SensorPowered);
                if (i < n) Line.FixedStatus = !c.Voltage[i];
            });
        }
        AfterReadings(n, [] { Host::PushKey(Esc); });
        StartLoggingEveryTwoSeconds();
        ASSERT_TRUE(WaitsForAKey());

        const std::vector<std::string> lines = ShownReadings();
        ASSERT_EQ(lines.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(ReadingOf(lines[i]), c.Voltage[i] ? Values : WiringError) << i;
        }
        EXPECT_EQ(powered, c.PoweredAfter);
    }
}

// With nothing on the line every reading is the wiring error and logging
// goes on at its interval: the supply is cycled once, after the second
// reading, and then left on, so only the third reading waits the 1 s
// power-up. A run that ends in the pause of a power cycle switches the supply
// on again, and the main menu's label says so.
TEST_F(LoggingTest, NothingWiredLogsTheWiringErrorAtTheIntervalAndCyclesTheSupplyOnce) {
    for (size_t readings : {size_t(2), size_t(6)}) {
        SCOPED_TRACE(readings);
        Fresh();
        Line.FixedStatus = true;
        Line.StatusValue = 0;
        StartLoggingEveryTwoSeconds();
        AfterReadings(readings, [] { Host::PushKey(Esc); });
        ASSERT_TRUE(WaitsForAKey());

        const std::vector<std::string> lines = ShownReadings();
        ASSERT_EQ(lines.size(), readings);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(ReadingOf(lines[i]), WiringError) << lines[i];
            if (i > 0) {
                // The pause; before the third reading the power-up wait too.
                const int gap = StampSeconds(lines[i]) - StampSeconds(lines[i - 1]);
                if (i == 2) {
                    EXPECT_TRUE(gap >= 2 && gap <= 4) << gap;
                } else {
                    EXPECT_TRUE(gap >= 2 && gap <= 3) << gap;
                }
            }
        }
        std::vector<int> mcr;
        for (const SensorOnUart::McrWrite& write : Line.McrWrites) mcr.push_back(write.Value);
        EXPECT_EQ(mcr, (std::vector<int>{SensorOnUart::Rts, 0, SensorOnUart::Rts}));
        EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines(lines));
        EXPECT_TRUE(SensorPowered);
        EXPECT_EQ(Str(MenuItemAt(MainMenu, PowerItem).Title), "Napajeni cidla: zapnute");
    }
}

TEST_F(LoggingTest, EscDuringAReadingLogsThatReadingAndEndsAtThePause) {
    StartLoggingEveryTwoSeconds();
    Host::ScheduleKey(ScriptAt + 300 * Ms, Esc);  // within the first reading's power-up wait
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines(lines));
    EXPECT_TRUE(LogMenuShown());
}

TEST_F(LoggingTest, OtherKeysDuringThePauseAreSwallowedAndDoNotShortenIt) {
    StartLoggingEveryTwoSeconds();
    AfterReadings(1, [] {
        for (uint16_t key : {uint16_t('x'), Enter, Down, uint16_t(' '), F1}) Host::PushKey(key);
    });
    AfterReadings(2, [] { Host::PushKey(Esc); });
    ASSERT_TRUE(WaitsForAKey());

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GE(StampSeconds(lines[1]) - StampSeconds(lines[0]), 2);
    EXPECT_EQ(Host::KeysWaiting(), 0u);
    EXPECT_TRUE(LogMenuShown());
    EXPECT_EQ(Host::ScreenAttr(4, 6), Highlight);  // the Down was not taken by the menu
}

// The first reading of a run powers the sensor up (1 s) and, with nothing
// answering on a line that stays high, waits out the answer's time-out
// (0.5 s): some 1.5 s from its start to its line. The pause is counted in
// calendar seconds from the second in which the line was shown, so the next
// start signal comes more than the interval less one second after the line,
// and at most the interval after it; a pause counted from the reading's start
// would be short by the reading's 1.5 s.
TEST_F(LoggingTest, ThePauseRunsFromTheMomentTheLineIsShown) {
    constexpr uint64_t ProbeLag = 60 * Ms;  // probes act on every eleventh tick
    constexpr uint64_t TickLag = 5 * Ms;    // the pause ends at the tick after the second's change
    for (const char* interval : {"3", "5", "8"}) {
        SCOPED_TRACE(interval);
        Fresh();
        Line.FixedStatus = true;
        Line.StatusValue = SensorOnUart::Cts;
        Type({Down, Down, Down, Down, Enter});
        Type({Down, Enter});
        for (const char* answer : {"0", "0", interval}) Host::PushInputLine(answer);
        Type({Down, Enter});
        uint64_t shownAt = 0;
        AfterReadings(1, [&shownAt] { shownAt = Host::NowMicroseconds(); });
        AfterReadings(2, [] { Host::PushKey(Esc); });
        ASSERT_TRUE(WaitsForAKey());

        ASSERT_EQ(ShownReadings().size(), 2u);
        EXPECT_EQ(ReadingOf(ShownReadings()[0]), TimeoutError);
        std::vector<uint64_t> startSignals;
        for (const SensorOnUart::McrWrite& write : Line.McrWrites) {
            if (write.Value & SensorOnUart::Dtr) startSignals.push_back(write.Time);
        }
        ASSERT_EQ(startSignals.size(), 2u);
        ASSERT_FALSE(Line.McrWrites.empty());
        EXPECT_GE(shownAt - Line.McrWrites.front().Time, 1500 * Ms);  // the reading's length
        const uint64_t pause = startSignals[1] - shownAt;
        const uint64_t seconds = uint64_t(atoi(interval)) * 1000 * Ms;
        EXPECT_GT(pause + ProbeLag, seconds - 1000 * Ms);
        EXPECT_LE(pause, seconds + TickLag);
    }
}

TEST_F(LoggingTest, CtrlBreakDuringThePauseEndsTheProgramWithTheFileCompleteTheSupplyOffAndTheTimerBack) {
    StartLoggingEveryTwoSeconds();
    AfterReadings(2, [] { Host::PushCtrlBreak(); });
    EXPECT_EQ(ExitCode(), 255);

    const std::vector<std::string> lines = ShownReadings();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Content("NAMERENO.CSV"), Separator + Header + Lines(lines));
    EXPECT_EQ(Host::OpenHandles(), 0);
    // As at the normal end: the supply off, the screen plain, the cursor shown.
    ASSERT_FALSE(Line.McrWrites.empty());
    EXPECT_EQ(Line.McrWrites.back().Value, 0);
    ExpectPlainScreenWithTheCursorShownAtTheTop();
    // The timer as it was before the start: the standard rate, and vector 8
    // back at the handler that was in it (the probes').
    EXPECT_EQ(Host::PitDivisor(), 65536u);
    const FarAddress vector8{Host::PeekWord(8 * 4), Host::PeekWord(8 * 4 + 2)};
    EXPECT_TRUE(vector8 == HostInterruptAddress(ProbeTick));
}

}  // namespace
