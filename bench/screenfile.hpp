// Screen snapshots and the code page of the text screen.
//
// A screen file is 25 lines of 80 characters, each cell's character code
// shown as its code page 437 glyph in UTF-8 (cell code 0 as a blank); an
// attribute file is 25 lines of 80 two-digit upper-case hex bytes separated
// by blanks; a cursor file one line: the cursor's row and column (from 1)
// and "shown" or "hidden", separated by blanks, e.g. "1 1 shown".
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>

#include "bench/bios.hpp"

namespace Bench {

// The UTF-8 text of a code page 437 character code.
const char* Cp437Utf8(uint8_t code);
// The code page 437 character (80h-FFh) of a UTF-8 sequence beyond ASCII,
// or 0 when the code page has none.
int Cp437Of(const std::string& utf8);
// The bytes of the UTF-8 sequence that starts with lead.
size_t Utf8Length(int lead);

std::string ScreenText(const Bios& bios);
std::string ScreenAttributes(const Bios& bios);
// The BIOS hides the cursor when bit 5 of its start scan line is set (INT 10h
// function 01h with CH = 20h).
bool CursorShown(const Bios& bios);
std::string CursorText(const Bios& bios);

// The files of a snapshot NAME in its folder: NAME.txt, NAME.attr and
// NAME.cursor; the last screen of a run is the snapshot "final".
struct SnapshotFile {
    static constexpr const char* Screen = ".txt";
    static constexpr const char* Attributes = ".attr";
    static constexpr const char* Cursor = ".cursor";
    static constexpr const char* Extensions[] = {Screen, Attributes, Cursor};
    static constexpr const char* Final = "final";
};

// Writes the three files of snapshot NAME in DIR; false when they cannot be
// written.
bool WriteSnapshot(const Bios& bios, const std::filesystem::path& folder, const std::string& name);

}  // namespace Bench
