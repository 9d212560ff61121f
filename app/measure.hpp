// The two measurement screens: one reading per key press (manual), or one
// reading after another until a key (automatic). Each reading's values are
// shown in green on row 10 and any problem in red on row 11.
#pragma once

#include "sensor/decode.hpp"
#include "text/bounded.hpp"

// "Vlhkost: " humidity " %, teplota: " temperature " stupnu C. " note:
// the values trimmed, "?" when empty, right-aligned to 5 and 6 characters
// (never cut), the note trimmed and cut to 50 characters.
Text255 FormatReading(const ReadingText& reading);

// The display line up to its first "**" on row 10 in green, the rest
// behind it, without leading blanks, on row 11 in red. Clears nothing.
void ShowReading(const Text255& displayLine);

void RunManualMeasurement();
void RunAutomaticMeasurement();
