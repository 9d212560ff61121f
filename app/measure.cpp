#include "app/measure.hpp"

#include "app/frame.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "sensor/link.hpp"
#include "text/helpers.hpp"

namespace {
constexpr uint8_t ValueBound = 10;
constexpr uint8_t NoteBound = 50;
constexpr uint16_t HumidityWidth = 5;
constexpr uint16_t TemperatureWidth = 6;

constexpr int16_t ValuesRow = 10;
constexpr int16_t ProblemRow = 11;
constexpr int16_t ReadingColumn = 15;
constexpr int16_t InstructionRow = 6;
constexpr TextAttribute ValuesAttr = 2;    // green
constexpr TextAttribute ProblemAttr = 4;   // red
constexpr TextAttribute MeasuringAttr = 0x84;  // blinking red

const char* const ManualInstruction =
    "Mereni spustite libovolnou klavesou, Esc vraci na hlavni nabidku.";
const char* const AutomaticInstruction =
    "Libovolnou klavesou mereni ukoncite a vratite se zpatky na hlavni nabidku.";
const char* const Measuring = "Merim...";

// Field n of text, without the blanks that mode names ('o' both ends, 'l' leading).
Text255 TrimmedField(const Text255& text, const char* delimiter, uint8_t n, char mode) {
    return TrimText(FieldOf(text, delimiter, n), mode, ' ');
}

// A value field of the reading: trimmed, "?" when empty, right-aligned.
BoundedText<ValueBound> ValueOf(const ReadingText& reading, uint8_t field, uint16_t width) {
    BoundedText<ValueBound> value = TrimmedField(reading, ",", field, 'o');
    if (value.Length == 0) value = "?";
    return AlignText(value, width, AlignRight, ' ');
}

void ShowMeasuring() { PutText(35, ValuesRow, MeasuringAttr, Measuring); }
}  // namespace

Text255 FormatReading(const ReadingText& reading) {
    Text255 line("Vlhkost: ");
    line += ValueOf(reading, 1, HumidityWidth);
    line += " %, teplota: ";
    line += ValueOf(reading, 2, TemperatureWidth);
    line += " stupnu C. ";
    line += BoundedText<NoteBound>(TrimmedField(reading, ",", 3, 'o'));
    return line;
}

void ShowReading(const Text255& displayLine) {
    PutText(ReadingColumn, ValuesRow, ValuesAttr, FieldOf(displayLine, "**", 1));
    PutText(ReadingColumn, ProblemRow, ProblemAttr,
            TrimmedField(displayLine, "**", 2, 'l'));
}

void RunManualMeasurement() {
    ClearWorkArea();
    PutText(7, InstructionRow, PlainAttr, ManualInstruction);
    while (GetKey() != KeyEsc) {
        ClearRow(ValuesRow, PlainAttr);
        ClearRow(ProblemRow, PlainAttr);
        ShowMeasuring();
        const Text255 displayLine = FormatReading(ReadSensor());
        ClearRow(ValuesRow, PlainAttr);
        ShowReading(displayLine);
    }
    ClearWorkArea();
}

void RunAutomaticMeasurement() {
    ClearWorkArea();
    PutText(4, InstructionRow, PlainAttr, AutomaticInstruction);
    ShowMeasuring();
    // The key test comes after each complete reading, so a key ends the
    // screen once the reading in progress is shown.
    do {
        const Text255 displayLine = FormatReading(ReadSensor());
        ClearRow(ValuesRow, PlainAttr);
        ClearRow(ProblemRow, PlainAttr);
        ShowReading(displayLine);
    } while (!KeyAvailableHook());
    // The key that ended the screen goes unread, with any other typed keys,
    // so none reaches the main menu.
    FlushKeysHook();
    ClearWorkArea();
}
