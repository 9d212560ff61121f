// Video memory is reached through ES, loaded with the cell's segment for the
// string instruction and given back at once (gcc's code relies on ES = DS).
#include "platform/video.hpp"

#include "platform/dos/int21.hpp"

void VideoFill(FarAddress first, uint16_t count, uint16_t cell) {
    uint32_t offset = first.Offset;
    uint32_t words = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(offset), "+c"(words)
                 : "a"(cell), "r"(first.Segment)
                 : "memory");
}

void VideoStore(FarAddress first, const char* chars, uint16_t count, uint8_t attr) {
    uint32_t offset = first.Offset;
    uint32_t left = count;
    const char* source = chars;
    uint16_t cell = uint16_t(attr << 8);
    // lodsb takes the character into AL; AH holds the attribute for stosw.
    asm volatile(
        "pushw %%es\n\t"
        "movw %w4, %%es\n\t"
        "jecxz 2f\n"
        "1:\n\t"
        "lodsb\n\t"
        "stosw\n\t"
        "loopl 1b\n"
        "2:\n\t"
        "popw %%es"
        : "+D"(offset), "+S"(source), "+c"(left), "+a"(cell)
        : "r"(first.Segment)
        : "memory");
}

void BiosSetVideoMode(uint8_t mode) {
    Registers r{};
    r.Ax = mode;  // AH = 00h
    Int10(r);
}

void BiosSetCursorShape(uint8_t firstLine, uint8_t lastLine) {
    Registers r{};
    r.Ax = 0x0100;
    r.Cx = uint16_t(firstLine << 8 | lastLine);
    Int10(r);
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    Registers r{};
    r.Ax = 0x0200;
    r.Bx = uint16_t(page << 8);
    r.Dx = uint16_t(row << 8 | column);
    Int10(r);
}
