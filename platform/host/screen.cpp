// The colour text screen for the host build: video memory at B8000h and the
// three BIOS video functions the program uses, as INT 10h calls on the
// board's BIOS (Bench::Bios): its modes, cursor, teletype output (which
// DOS's console output uses) and scrolling are the bench's, and so is what
// it refuses.
//
// What stays here: each BIOS call costs a DOS call of simulated time; the
// program's own stores into video memory are checked to keep within the
// screen.
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "bench/board.hpp"
#include "platform/host/hostcontrol.hpp"
#include "platform/host/machine.hpp"
#include "platform/video.hpp"

namespace {

using namespace Host::Internal;
using Bench::Bios;

constexpr uint32_t TextBase = uint32_t(ColourTextSegment) << 4;
constexpr uint32_t TextBytes = Bios::Columns * Bios::Rows * 2;
Bios& TheBios() { return MachineBoard().TheBios; }

// The video BIOS's function ah with the registers given.
void Int10(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx) {
    DosService();
    Bench::Cpu cpu = Registers(uint16_t(ah << 8 | al), bx, cx, dx);
    Service(0x10, cpu);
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

void StoreCell(uint32_t linear, uint8_t ch, uint8_t attr) {
    MemoryAt(linear) = ch;
    MemoryAt(linear + 1) = attr;
}

uint32_t ScreenCell(int column, int row) {  // 1-based
    if (column < 1 || column > Bios::Columns || row < 1 || row > Bios::Rows) {
        throw std::out_of_range("screen position off the screen");
    }
    return TextBase + uint32_t((row - 1) * Bios::Columns + column - 1) * 2;
}

}  // namespace

namespace Host {

uint8_t ScreenChar(int column, int row) { return MemoryAt(ScreenCell(column, row)); }

uint8_t ScreenAttr(int column, int row) { return MemoryAt(ScreenCell(column, row) + 1); }

std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= Bios::Columns; ++column) text += char(ScreenChar(column, row));
    return text;
}

uint8_t VideoMode() { return TheBios().DataByte(Bios::VideoMode); }

uint16_t CursorShape() { return TheBios().DataWord(Bios::CursorShape); }

int CursorRow() { return TheBios().CursorRow(); }

int CursorColumn() { return TheBios().CursorColumn(); }

}  // namespace Host

void VideoFill(FarAddress first, uint16_t count, uint16_t cell) {
    uint32_t linear = CheckedCells(first, count);
    for (uint16_t i = 0; i < count; ++i) StoreCell(linear + i * 2u, uint8_t(cell), uint8_t(cell >> 8));
}

void VideoStore(FarAddress first, const char* chars, uint16_t count, uint8_t attr) {
    uint32_t linear = CheckedCells(first, count);
    for (uint16_t i = 0; i < count; ++i) StoreCell(linear + i * 2u, uint8_t(chars[i]), attr);
}

void BiosSetVideoMode(uint8_t mode) { Int10(0x00, mode, 0, 0, 0); }

void BiosSetCursorShape(uint8_t firstLine, uint8_t lastLine) {
    Int10(0x01, 0, 0, uint16_t(firstLine << 8 | lastLine), 0);
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    Int10(0x02, 0, uint16_t(page << 8), 0, uint16_t(row << 8 | column));
}
