#include "console/screen.hpp"

#include "platform/video.hpp"

namespace {
constexpr uint16_t BytesPerCell = 2;
constexpr uint16_t BytesPerRow = ScreenColumns * BytesPerCell;
constexpr uint8_t Blank = ' ';
constexpr uint8_t CursorFirstLine = 6;  // an underline cursor: scan lines 6 to 7
constexpr uint8_t CursorLastLine = 7;
constexpr uint8_t CursorHidden = 0x20;  // CH bit 5: no cursor
constexpr uint8_t DisplayPage = 0;

FarAddress VideoBase;

// The cell of a column and row that lie on the screen.
FarAddress CellAt(int16_t col, int16_t row) {
    uint16_t offset = uint16_t((row - 1) * BytesPerRow + (col - 1) * BytesPerCell);
    return FarAddress{uint16_t(VideoBase.Offset + offset), VideoBase.Segment};
}

uint16_t BlankCell(TextAttribute attr) { return uint16_t(attr << 8 | Blank); }

// Below 1 a coordinate is taken as 1; above its last value, as the last.
uint8_t ZeroBased(int8_t position, int16_t last) {
    if (position < 1) return 0;
    return uint8_t(position > last ? last - 1 : position - 1);
}
}  // namespace

void ScreenInit() { VideoBase = FarAddress{0x0000, ColourTextSegment}; }

void SetTextMode() { BiosSetVideoMode(VideoModeColourText); }

void ShowCursor() { BiosSetCursorShape(CursorFirstLine, CursorLastLine); }

void HideCursor() { BiosSetCursorShape(CursorHidden, 0); }

void SetCursorPos(int8_t col, int8_t row) {
    BiosSetCursorPosition(DisplayPage, ZeroBased(row, ScreenRows), ZeroBased(col, ScreenColumns));
}

void ClearScreen(TextAttribute attr) {
    VideoFill(CellAt(1, 1), uint16_t(ScreenColumns * ScreenRows), BlankCell(attr));
}

void ClearRow(int16_t row, TextAttribute attr) {
    if (row < 1 || row > ScreenRows) return;
    VideoFill(CellAt(1, row), uint16_t(ScreenColumns), BlankCell(attr));
}

void ClearRows(int16_t first, int16_t last, TextAttribute attr) {
    if (first > ScreenRows || last < 1) return;
    if (first < 1) first = 1;
    if (last > ScreenRows) last = ScreenRows;
    for (int16_t row = first; row <= last; ++row) ClearRow(row, attr);
}

void PutText(int16_t col, int16_t row, TextAttribute attr, const Text255& text) {
    const int16_t length = text.Length;
    if (row < 1 || row > ScreenRows || col > ScreenColumns || col + length <= 1) return;
    // Characters left of column 1 are dropped; the rest stops at column 80.
    const int16_t skipped = col < 1 ? int16_t(1 - col) : 0;
    const int16_t first = int16_t(col + skipped);
    int16_t count = int16_t(length - skipped);
    if (count > ScreenColumns - first + 1) count = int16_t(ScreenColumns - first + 1);
    VideoStore(CellAt(first, row), text.Chars + skipped, uint16_t(count), attr);
}
