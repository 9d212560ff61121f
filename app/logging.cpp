#include "app/logging.hpp"

#include "app/frame.hpp"
#include "console/keyboard.hpp"
#include "console/menurun.hpp"
#include "console/screen.hpp"
#include "platform/filehandle.hpp"
#include "platform/stdstream.hpp"
#include "platform/textfile.hpp"
#include "sensor/link.hpp"
#include "text/helpers.hpp"
#include "timing/calendar.hpp"

BoundedText<LogFileNameLength> LogFileName;
int32_t LogInterval;
Menu LogMenu{};

namespace {
enum LogChoice : uint8_t { FileNameItem = 1, IntervalItem, StartItem, BackItem };

constexpr uint8_t LogMenuTop = 4;
constexpr int16_t DialogTop = 9;  // the dialogs use the rows of the help lines
constexpr int16_t DialogBottom = 24;
// A DHT22 that locks up holds the data line low until its supply goes: after
// this many readings in a row without voltage on the line, the supply is
// switched off, and it stays off for the pause, at least ShortestInterval.
// Once only: a line still without voltage after the power-up has nothing on
// it that a power cycle frees.
constexpr uint8_t HungSensorReadings = 2;

const char* const FileTitle = "Soubor pro zaznam: ";
// Each block of the log starts with a separator of 40 "-" and the header,
// written as one text; the logging screen shows the header alone.
const char HeaderBlock[] =
    "----------------------------------------\r\n"
    "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky";
constexpr uint8_t SeparatorLength = 40;
const char* const HeaderLine = HeaderBlock + SeparatorLength + 2;

// Each item's title, its help lines, and nullptr to end the item. Item 1's
// title is set from the file name after the items are added.
constexpr const char* LogTexts[] = {
    FileTitle,
    "Tady si nastavte jmeno souboru, do ktereho chcete ukladat namerene hodnoty.",
    "Pokud soubor neexistuje, bude vytvoren. Pokud existuje, budou se nova",
    "mereni pripisovat na jeho konec.",
    "Na koncovce nezalezi, vnitrni format je vzdy CSV (hodnoty oddelene carkami).",
    "Cist se da bud primo jako cisty text, nebo dale zpracovat treba Excelem.",
    nullptr,
    "Interval mereni: 00:01:00",
    "Tady zadejte, jak casto se ma merit (interval v hodinach, minutach",
    "a vterinach). Puvodni hodnoty jsou zobrazeny v <zavorkach>, stisknutim",
    "Enteru bez zadavani noveho cisla ponechate to puvodni.",
    nullptr,
    "Start",
    "Timhle se mereni odstartuje.",
    nullptr,
    "Zpet",
    "Timhle nebo klavesou Esc se vratite na hlavni nabidku.",
    nullptr,
};

// The parts of the interval dialog: hours and minutes are kept as 16-bit
// numbers (an answer is taken modulo 65536), seconds as a signed 32-bit one.
constexpr uint8_t IntervalParts = 3;
const char* const PartPrompts[IntervalParts] = {"Hodiny <", "Minuty <", "Sekundy <"};
constexpr int32_t PartSeconds[IntervalParts] = {3600, 60, 1};

TextFile LogFile;
Countdown LogCountdown;
Text255 LogLine;
// Set while the run's separator and header are not in the file: from the
// start until a group lands, and again when a line finds the file gone. The
// group that lands first writes them before its line, so that no line of a
// run stands in the file without its header.
bool HeaderPending;
// The file's length after this run's last group that landed: a file of
// another length when the next group opens it holds something that is not
// this run's (another disk's file of that name, say).
uint32_t LoggedLength;
// Readings in a row without voltage on the line since the start of the run
// or the last one with voltage; held at HungSensorReadings + 1.
uint8_t LowLineReadings;

void WriteLine(const char* text) {
    StdWrite(text, CStringLength(text));
    StdEndLine();
}

void ShowFileNameTitle() {
    Text255 title(FileTitle);
    title += LogFileName;
    MenuSetTitle(FileNameItem, title, LogMenu);
}

// "<prompt><current>": the prompt with the value that Enter keeps.
Text255 AskWithCurrent(const char* prompt, const Text255& current) {
    Text255 question(prompt);
    question += current;
    question += '>';
    return PromptLine(question);
}

void ClearDialog() { ClearRows(DialogTop, DialogBottom, PlainAttr); }

// DOS's line input ends a line at each Esc with "\" and starts a new one,
// and the console scrolls the whole screen once it is at the bottom, so a
// few Esc keys push the title and the credit off. The menu's next run draws
// its own rows again; the frame is drawn here.
void CloseDialog() {
    ClearDialog();
    RedrawFrame();
}

// A dialog's first line starts at column 2 of row 10, below the menu's items.
void OpenDialog() {
    ClearDialog();
    SetCursorPos(2, 10);
}

// The file exists afterwards, or the user is warned. It is created only
// when it does not exist, so an existing file is never emptied, not even one
// that cannot be opened for reading.
void MakeSureTheFileExists() {
    FileBindText(LogFile, LogFileName);
    FileOpenRead(LogFile);
    FileClose(LogFile);
    if (FileResult() == FileOk) return;
    FileCreateNew(LogFile);
    FileClose(LogFile);
    if (FileResult() == FileOk) return;
    Text255 warning("** Pozor, soubor ");
    warning += LogFileName;
    warning += " se nepodarilo vytvorit.";
    StdWriteLine(warning);
    WriteLine("** Merime bez zaznamu!");
    StdEndLine();
}

// Appends the separator and the header while they are pending, then LogLine
// when withLine is set; gives the group's result code. A group that fails is
// cut back to where it began, so the file keeps only whole lines.
uint16_t AppendToLog(bool withLine) {
    FileAppend(LogFile);
    if (LogFile.Appending && LogFile.StartLength != LoggedLength) HeaderPending = true;
    uint32_t length = LogFile.StartLength;
    if (HeaderPending) {
        FileWrite(LogFile, HeaderBlock, sizeof HeaderBlock - 1);
        FileEndLine(LogFile);
        length += sizeof HeaderBlock + 1;
    }
    if (withLine) {
        FileWriteText(LogFile, LogLine);
        FileEndLine(LogFile);
        length += LogLine.Length + 2u;
    }
    FileClose(LogFile);
    const uint16_t code = FileResult();
    if (code == FileOk) {
        HeaderPending = false;
        LoggedLength = length;
    }
    return code;
}

// The line without the pending header, when the two did not fit together
// on the disk: the header stays pending for the next line.
uint16_t AppendLineAlone() {
    HeaderPending = false;
    LoggedLength = LogFile.StartLength;  // as the failed group found and left it
    const uint16_t code = AppendToLog(true);
    HeaderPending = true;
    return code;
}

// Appends the reading line; true when it is in the file. A file that has
// gone during the run (a floppy swapped, the file deleted) is created again,
// and its block starts with the separator and the header. Create-new never
// empties a file, so one that is there again by then is only appended to.
// The file is created empty and then appended to, so that a failure leaves
// no part of a line in it, as with every append. On a disk too full for the
// pending header and the line, the line alone may still fit: a reading in
// the file is worth more than its header.
bool LineRecorded() {
    uint16_t code = AppendToLog(true);
    if (code == DosErrorFileNotFound) {
        HeaderPending = true;
        FileCreateNew(LogFile);
        FileClose(LogFile);
        FileResult();  // whatever the create met, the append finds out again
        code = AppendToLog(true);
    }
    if (code == FileErrorDiskFull && HeaderPending) code = AppendLineAlone();
    return code == FileOk;
}

// Only a loss of supply frees a sensor that holds the line low; ReadSensor
// switches the supply on again at the next reading and waits its power-up
// time. A line that finds no voltage after that has nothing on it to free
// (nothing wired, the sensor unplugged) and is left alone, the supply on,
// until a reading finds voltage again.
void PowerCycleAHungSensor() {
    if (!SensorFoundNoVoltage) {
        LowLineReadings = 0;
        return;
    }
    if (LowLineReadings > HungSensorReadings) return;
    if (++LowLineReadings == HungSensorReadings) SensorPowerOff();
}

// Waits out the pause; true when Esc ended it. A waiting key is read before
// the clock is asked, so that Esc typed during a reading still ends the run;
// other keys are dropped and do not shorten the pause.
bool PauseEndedByEsc() {
    for (;;) {
        if (KeyAvailableHook() && GetKey() == KeyEsc) return true;
        if (CountdownRemaining(LogCountdown) <= 0) return false;
    }
}

void LogOneReading() {
    const Text255 stamp = TimestampText();  // the time is taken before the reading
    LogLine = stamp;
    LogLine += ", ";
    LogLine += ReadSensor();
    if (!LineRecorded()) LogLine += ", ** Chyba zaznamu!";
    StdWriteLine(LogLine);
    PowerCycleAHungSensor();
}
}  // namespace

void InitLogging() {
    LogFileName = "NAMERENO.CSV";
    LogInterval = 60;
    MenuInit(LogMenuTop, LogMenu);
    MenuAddTexts(LogTexts, LogMenu);
    ShowFileNameTitle();
}

void RunLogging() {
    ClearWorkArea();
    do {
        MenuRun(LogMenu);
        if (LogMenu.Cancelled) break;
        switch (LogMenu.Selected) {
        case FileNameItem: EditLogFileName(); break;
        case IntervalItem: EditLogInterval(); break;
        case StartItem: StartLogging(); break;
        default: break;
        }
    } while (LogMenu.Selected != BackItem);
    ClearWorkArea();
}

Text255 PromptLine(Text255 prompt) {
    prompt += ": ";
    StdWriteText(prompt);
    StdFlush();
    ShowCursor();
    Text255 answer;
    answer.Length = StdReadLine(answer.Chars, 255);
    HideCursor();
    return answer;
}

void EditLogFileName() {
    OpenDialog();
    Text255 answer = AskWithCurrent("Zadejte jmeno souboru <", LogFileName);
    if (answer.Length > 0) {
        LogFileName = UpperText(answer);  // only a to z change; nothing is trimmed
        ShowFileNameTitle();
    }
    CloseDialog();
}

void EditLogInterval() {
    int32_t parts[IntervalParts] = {uint16_t(LogInterval / 3600),
                                    uint16_t(LogInterval % 3600 / 60), LogInterval % 60};
    OpenDialog();
    WriteLine("Zadejte interval v hodinach, minutach a sekundach.");
    Text255 title("Interval mereni: ");
    uint32_t sum = 0;  // wraps as signed 32-bit arithmetic would
    for (uint8_t i = 0; i < IntervalParts; ++i) {
        Text255 answer = AskWithCurrent(PartPrompts[i], IntToTextZero(parts[i], 2));
        if (answer.Length > 0) parts[i] = TextToIntOr(answer, parts[i]);
        if (i < 2) parts[i] = uint16_t(parts[i]);
        if (i > 0) title += ':';
        title += IntToTextZero(parts[i], 2);
        sum += uint32_t(parts[i]) * uint32_t(PartSeconds[i]);
    }
    // The title shows the numbers as they stand, before the lower bound.
    MenuSetTitle(IntervalItem, title, LogMenu);
    LogInterval = int32_t(sum);
    if (LogInterval < ShortestInterval) LogInterval = ShortestInterval;
    CloseDialog();
}

void StartLogging() {
    ClearRows(WorkAreaTop, ScreenRows, PlainAttr);  // the credit row too
    SetCursorPos(1, 4);
    WriteLine("Probiha automaticke mereni v zadanych intervalech.");
    WriteLine("Pro ukonceni a navrat do hlavni nabidky stisknete Esc.");
    StdEndLine();
    MakeSureTheFileExists();
    HeaderPending = true;
    LowLineReadings = 0;
    AppendToLog(false);  // a failure leaves the header to the first line that lands
    WriteLine(HeaderLine);
    do {
        LogOneReading();
        CountdownStart(LogInterval, LogCountdown);
    } while (!PauseEndedByEsc());
    // Every reading switches the supply on: it is off here only for a power
    // cycle, which the run's end cuts short.
    if (!SensorPowered) SensorPowerOn();
    ClearScreen(PlainAttr);
    ShowTitle();
}
