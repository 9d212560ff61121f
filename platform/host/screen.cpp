// The colour text screen: video memory at B8000h, the three BIOS video
// functions the program uses, and console output as DOS writes it (the
// BIOS's teletype output).
//
// The BIOS keeps the mode, the cursor positions and the cursor shape in its
// data area, and so does this model: CursorRow and the console read them
// from there. Only mode 3 is modelled; setting another stops the run.
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/video.hpp"

namespace {

using namespace Host::Internal;

constexpr uint32_t TextBase = uint32_t(ColourTextSegment) << 4;
constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr uint32_t TextBytes = Columns * Rows * 2;
constexpr uint8_t BlankChar = ' ';
constexpr uint8_t NormalAttr = 0x07;

// BIOS data area fields, as offsets from 400h.
constexpr uint32_t BiosVideoMode = BiosDataBase + 0x49;
constexpr uint32_t BiosScreenColumns = BiosDataBase + 0x4A;
constexpr uint32_t BiosCursorPositions = BiosDataBase + 0x50;  // column, row per page
constexpr uint32_t BiosCursorShape = BiosDataBase + 0x60;      // last line, first line
constexpr uint32_t BiosLastRow = BiosDataBase + 0x84;
constexpr uint8_t PageCount = 8;
constexpr uint16_t StandardCursorShape = 0x0607;  // scan lines 6 to 7, after a mode set

uint32_t CellAddress(int column, int row) {  // 0-based
    return TextBase + uint32_t(row * Columns + column) * 2;
}

// The caller of VideoFill and VideoStore keeps within the screen; a store
// beyond it is a fault in the caller, and stops the run.
uint32_t CheckedCells(FarAddress first, uint16_t count) {
    uint32_t linear = LinearOf(first);
    if (linear < TextBase || linear + uint32_t(count) * 2 > TextBase + TextBytes) {
        throw Host::HostStop{"video store outside the text screen"};
    }
    return linear;
}

void FillCells(uint32_t linear, uint32_t count, uint8_t ch, uint8_t attr) {
    for (uint32_t i = 0; i < count; ++i) {
        MemoryAt(linear + i * 2) = ch;
        MemoryAt(linear + i * 2 + 1) = attr;
    }
}

void ScrollUp() {
    for (uint32_t at = TextBase; at < TextBase + TextBytes - Columns * 2; ++at) {
        MemoryAt(at) = MemoryAt(at + Columns * 2);
    }
    FillCells(CellAddress(0, Rows - 1), Columns, BlankChar, NormalAttr);
}

// Teletype output of one character on page 0: the character takes the
// attribute already in its cell; CR, LF and backspace move the cursor, BEL
// sounds on a PC and does nothing here; output past column 80 goes on at
// the start of the next row, and past row 25 scrolls the whole screen.
void Teletype(char ch) {
    int column = MemoryAt(BiosCursorPositions);
    int row = MemoryAt(BiosCursorPositions + 1);
    if (column >= Columns) column = Columns - 1;
    if (row >= Rows) row = Rows - 1;
    switch (ch) {
    case '\r':
        column = 0;
        break;
    case '\n':
        ++row;
        break;
    case '\b':
        if (column > 0) --column;
        break;
    case '\a':
        break;
    default:
        MemoryAt(CellAddress(column, row)) = uint8_t(ch);
        if (++column == Columns) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row == Rows) {
        ScrollUp();
        row = Rows - 1;
    }
    MemoryAt(BiosCursorPositions) = uint8_t(column);
    MemoryAt(BiosCursorPositions + 1) = uint8_t(row);
}

void StoreCursorShape(uint16_t shape) { Host::PokeWord(BiosCursorShape, shape); }

uint32_t ScreenCell(int column, int row) {  // 1-based
    if (column < 1 || column > Columns || row < 1 || row > Rows) {
        throw std::out_of_range("screen position off the screen");
    }
    return CellAddress(column - 1, row - 1);
}

void SetTextMode() {
    MemoryAt(BiosVideoMode) = VideoModeColourText;
    Host::PokeWord(BiosScreenColumns, Columns);
    MemoryAt(BiosLastRow) = Rows - 1;
    for (uint32_t i = 0; i < PageCount * 2u; ++i) MemoryAt(BiosCursorPositions + i) = 0;
    StoreCursorShape(StandardCursorShape);
    FillCells(TextBase, Columns * Rows, BlankChar, NormalAttr);
}

}  // namespace

namespace Host::Internal {

void ConsoleWrite(const char* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) Teletype(chars[i]);
}

void ResetScreen() { SetTextMode(); }

}  // namespace Host::Internal

namespace Host {

uint8_t ScreenChar(int column, int row) { return MemoryAt(ScreenCell(column, row)); }

uint8_t ScreenAttr(int column, int row) { return MemoryAt(ScreenCell(column, row) + 1); }

std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= Columns; ++column) text += char(ScreenChar(column, row));
    return text;
}

uint8_t VideoMode() { return MemoryAt(BiosVideoMode); }

uint16_t CursorShape() { return PeekWord(BiosCursorShape); }

int CursorRow() { return MemoryAt(BiosCursorPositions + 1); }

int CursorColumn() { return MemoryAt(BiosCursorPositions); }

}  // namespace Host

void VideoFill(FarAddress first, uint16_t count, uint16_t cell) {
    FillCells(CheckedCells(first, count), count, uint8_t(cell), uint8_t(cell >> 8));
}

void VideoStore(FarAddress first, const char* chars, uint16_t count, uint8_t attr) {
    uint32_t linear = CheckedCells(first, count);
    for (uint16_t i = 0; i < count; ++i) {
        MemoryAt(linear + i * 2u) = uint8_t(chars[i]);
        MemoryAt(linear + i * 2u + 1) = attr;
    }
}

void BiosSetVideoMode(uint8_t mode) {
    DosService();
    if (mode != VideoModeColourText) throw Host::HostStop{"video mode not modelled"};
    SetTextMode();
}

void BiosSetCursorShape(uint8_t firstLine, uint8_t lastLine) {
    DosService();
    StoreCursorShape(uint16_t(firstLine << 8 | lastLine));
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    DosService();
    if (page >= PageCount) return;
    MemoryAt(BiosCursorPositions + page * 2u) = column;
    MemoryAt(BiosCursorPositions + page * 2u + 1) = row;
}
