#include "text/bounded.hpp"

void TextStore(uint8_t& length, char* chars, uint8_t bound,
               const char* source, uint16_t count) {
    // The source may be the destination itself (a text stored into itself,
    // or a shorter prefix of it): copying forwards from the start is safe.
    uint16_t kept = count < bound ? count : bound;
    for (uint16_t i = 0; i < kept; ++i) chars[i] = source[i];
    length = uint8_t(kept);
}

void TextAppend(uint8_t& length, char* chars, uint8_t bound,
                const char* source, uint16_t count) {
    uint16_t room = uint16_t(bound - length);
    uint16_t kept = count < room ? count : room;
    // A text appended to itself reads only the characters that were there
    // before the append began, which this loop never overwrites.
    for (uint16_t i = 0; i < kept; ++i) chars[length + i] = source[i];
    length = uint8_t(length + kept);
}

bool TextSame(const char* a, uint8_t aLength, const char* b, uint8_t bLength) {
    if (aLength != bLength) return false;
    for (uint8_t i = 0; i < aLength; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

uint16_t CStringLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}
