// Screen snapshots and the code page of the text screen.
//
// A screen file is 25 lines of 80 characters, each cell's character code
// shown as its code page 437 glyph in UTF-8 (cell code 0 as a blank); an
// attribute file is 25 lines of 80 two-digit upper-case hex bytes separated
// by blanks.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <string>

#include "bench/bios.hpp"

namespace Bench {

// The UTF-8 text of a code page 437 character code.
const char* Cp437Utf8(uint8_t code);

std::string ScreenText(const Bios& bios);
std::string ScreenAttributes(const Bios& bios);

// Writes DIR/NAME.txt and DIR/NAME.attr; false when they cannot be written.
bool WriteSnapshot(const Bios& bios, const std::filesystem::path& folder, const std::string& name);

}  // namespace Bench
