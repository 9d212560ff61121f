#include "app/logging.hpp"

#include "app/program.hpp"
#include "console/keyboard.hpp"
#include "console/menurun.hpp"
#include "console/screen.hpp"
#include "platform/interrupts.hpp"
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
constexpr uint8_t SeparatorLength = 40;

const char* const FileTitle = "Soubor pro zaznam: ";
const char* const HeaderLine = "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky";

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

// Appends LogLine, after the separator and the header when opening is set;
// gives the group's result code. A group that fails leaves only whole lines.
uint16_t AppendToLog(bool opening) {
    FileAppend(LogFile);
    if (opening) {
        FileWriteText(LogFile, RepeatChar(SeparatorLength, '-'));
        FileEndLine(LogFile);
    }
    FileWriteText(LogFile, LogLine);
    FileEndLine(LogFile);
    FileClose(LogFile);
    return FileResult();
}

// Waits out the pause; true when Esc ended it. A waiting key is read before
// the clock is asked, so that Esc typed during a reading still ends the run;
// other keys are dropped and do not shorten the pause.
bool PauseEndedByEsc() {
    for (;;) {
        if (KeyAvailableHook() && GetKey() == KeyEsc) return true;
        if (CountdownRemaining(LogCountdown) <= 0) return false;
        WaitForInterrupt();  // nothing changes before the next tick or key
    }
}

void LogOneReading() {
    const Text255 stamp = TimestampText();  // the time is taken before the reading
    LogLine = stamp;
    LogLine += ", ";
    LogLine += ReadSensor();
    if (AppendToLog(false) != FileOk) LogLine += ", ** Chyba zaznamu!";
    StdWriteLine(LogLine);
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
    ClearDialog();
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
    ClearDialog();
}

void StartLogging() {
    ClearRows(WorkAreaTop, ScreenRows, PlainAttr);  // the credit row too
    SetCursorPos(1, 4);
    WriteLine("Probiha automaticke mereni v zadanych intervalech.");
    WriteLine("Pro ukonceni a navrat do hlavni nabidky stisknete Esc.");
    StdEndLine();
    MakeSureTheFileExists();
    LogLine = HeaderLine;
    AppendToLog(true);  // a failure here shows in the reading lines
    StdWriteLine(LogLine);
    do {
        LogOneReading();
        CountdownStart(LogInterval, LogCountdown);
    } while (!PauseEndedByEsc());
    ClearScreen(PlainAttr);
    ShowTitle();
}
