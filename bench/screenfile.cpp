#include "bench/screenfile.hpp"

#include <fstream>

namespace Bench {

namespace {
// Code page 437 as the PC's display font draws it, control codes included.
const char* const Glyphs[256] = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",
};
}  // namespace

const char* Cp437Utf8(uint8_t code) { return Glyphs[code]; }

std::string ScreenText(const Bios& bios) {
    std::string text;
    for (int row = 0; row < Bios::Rows; ++row) {
        for (int column = 0; column < Bios::Columns; ++column) text += Cp437Utf8(bios.CharAt(row, column));
        text += '\n';
    }
    return text;
}

std::string ScreenAttributes(const Bios& bios) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int row = 0; row < Bios::Rows; ++row) {
        for (int column = 0; column < Bios::Columns; ++column) {
            uint8_t attr = bios.AttrAt(row, column);
            if (column > 0) text += ' ';
            text += digits[attr >> 4];
            text += digits[attr & 15];
        }
        text += '\n';
    }
    return text;
}

bool CursorShown(const Bios& bios) { return !(bios.DataWord(Bios::CursorShape) & Bios::CursorHiddenBit); }

std::string CursorText(const Bios& bios) {
    return std::to_string(bios.CursorRow() + 1) + " " + std::to_string(bios.CursorColumn() + 1) + " " +
           (CursorShown(bios) ? "shown" : "hidden") + "\n";
}

bool WriteSnapshot(const Bios& bios, const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);  // its parent must be there
    std::ofstream screen(folder / (name + SnapshotFile::Screen), std::ios::binary);
    std::ofstream attrs(folder / (name + SnapshotFile::Attributes), std::ios::binary);
    std::ofstream cursor(folder / (name + SnapshotFile::Cursor), std::ios::binary);
    screen << ScreenText(bios);
    attrs << ScreenAttributes(bios);
    cursor << CursorText(bios);
    // Closed here: what a full disk refuses shows only when the buffers go.
    screen.close();
    attrs.close();
    cursor.close();
    return bool(screen) && bool(attrs) && bool(cursor);
}

int Cp437Of(const std::string& utf8) {
    for (int code = 0x80; code < 0x100; ++code) {
        if (utf8 == Cp437Utf8(uint8_t(code))) return code;
    }
    return 0;
}

size_t Utf8Length(int lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return lead >= 0xC0 ? 2 : 1;
}

}  // namespace Bench
