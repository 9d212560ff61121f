#include "text/helpers.hpp"

#include <stdint.h>

namespace {

// The fill's 32-bit word. may_alias: the words overlay memory of any type.
// aligned(1): dest has no alignment of its own, so the compiler must not
// assume any (the 386 and its successors store unaligned words, only more
// slowly); each store is still one 32-bit move.
typedef uint32_t __attribute__((may_alias, aligned(1))) Word32;

// The longest text that IntToTextZero builds: two-digit fields are all its
// callers need, and the cap keeps the working text small.
constexpr uint8_t ZeroTextMax = 80;

// The longest text there is; a wider AlignText field is taken as this wide.
constexpr uint16_t TextMax = 255;

// Copies count characters inside one text where source and destination may
// overlap, in the direction that reads every character before it is
// overwritten.
void MoveChars(char* to, const char* from, uint16_t count) {
    if (to < from) {
        for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
    } else {
        while (count > 0) {
            --count;
            to[count] = from[count];
        }
    }
}

// Moves the text's characters back by front places and fills the gap in
// front of them.
void PadFront(Text255& text, uint16_t front, char fill) {
    MoveChars(text.Chars + front, text.Chars, text.Length);
    FillBytes(text.Chars, front, uint8_t(fill));
    text.Length = uint8_t(text.Length + front);
}

// Keeps count characters from the 0-based offset start on.
void KeepChars(Text255& text, uint16_t start, uint16_t count) {
    MoveChars(text.Chars, text.Chars + start, count);
    text.Length = uint8_t(count);
}

bool IsDecimalDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The value of a hexadecimal digit, or -1 for any other character.
int8_t HexDigitValue(char ch) {
    if (IsDecimalDigit(ch)) return int8_t(ch - '0');
    if (ch >= 'A' && ch <= 'F') return int8_t(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return int8_t(ch - 'a' + 10);
    return -1;
}

// Reads decimal digits from position at up to the end of the text, at least
// one, into a magnitude of at most limit. False for any other character, no
// digit, or a magnitude above limit.
bool ReadDecimal(const Text255& text, uint16_t at, uint32_t limit,
                 uint32_t& value) {
    if (at >= text.Length) return false;
    value = 0;
    for (; at < text.Length; ++at) {
        char ch = text.Chars[at];
        if (!IsDecimalDigit(ch)) return false;
        uint32_t digit = uint32_t(ch - '0');
        // value * 10 + digit <= limit, tested without overflowing.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Reads hexadecimal digits from position at up to the end of the text, at
// least one, into a value that must fit in 32 bits.
bool ReadHex(const Text255& text, uint16_t at, uint32_t& value) {
    if (at >= text.Length) return false;
    value = 0;
    for (; at < text.Length; ++at) {
        int8_t digit = HexDigitValue(text.Chars[at]);
        if (digit < 0) return false;
        // A set top nibble would be shifted out of the 32 bits.
        if (value > 0x0FFFFFFFu) return false;
        value = (value << 4) | uint32_t(digit);
    }
    return true;
}

// The 1-based position of the first occurrence of delimiter in text at or
// after position from, or the text's length + 1 when there is none. An
// occurrence must lie wholly inside the text.
uint16_t FindFrom(const Text255& text, const Text255& delimiter,
                  uint16_t from) {
    const uint16_t length = text.Length;
    const uint16_t size = delimiter.Length;
    for (uint16_t q = from; q + size <= length + 1; ++q) {
        uint16_t matched = 0;
        while (matched < size &&
               text.Chars[q - 1 + matched] == delimiter.Chars[matched]) {
            ++matched;
        }
        if (matched == size) return q;
    }
    return uint16_t(length + 1);
}

}  // namespace

void FillBytes(void* dest, uint16_t count, uint8_t value) {
    const uint32_t pattern = value * 0x01010101u;
    Word32* words = static_cast<Word32*>(dest);
    const uint16_t wordCount = uint16_t(count / 4);
    for (uint16_t i = 0; i < wordCount; ++i) words[i] = pattern;
    uint8_t* tail = reinterpret_cast<uint8_t*>(words + wordCount);
    for (uint16_t i = 0; i < (count & 3u); ++i) tail[i] = value;
}

Text255 RepeatChar(uint8_t count, char ch) {
    Text255 result;
    FillBytes(result.Chars, count, uint8_t(ch));
    result.Length = count;
    return result;
}

Text255 AlignText(Text255 text, uint16_t width, uint8_t mode, char fill) {
    const uint8_t alignment = mode & 3u;
    const uint16_t length = text.Length;
    if (width > TextMax) width = TextMax;
    if (alignment == AlignNone) return text;

    if (length < width) {
        const uint16_t surplus = uint16_t(width - length);
        uint16_t front = 0;
        if (alignment == AlignCentre) front = uint16_t(surplus / 2);
        if (alignment == AlignRight) front = surplus;
        PadFront(text, front, fill);
        // Whatever the front did not take goes behind; for an odd surplus
        // when centred, that is the larger half.
        FillBytes(text.Chars + text.Length, uint16_t(surplus - front),
                  uint8_t(fill));
        text.Length = uint8_t(width);
    } else if (length > width && mode >= AlignMayCut) {
        const uint16_t surplus = uint16_t(length - width);
        uint16_t dropped = 0;
        if (alignment == AlignCentre) dropped = uint16_t(surplus / 2);
        if (alignment == AlignRight) dropped = surplus;
        KeepChars(text, dropped, width);
    }
    return text;
}

Text255 IntToText(int32_t value) {
    // The magnitude in unsigned arithmetic, which is defined for
    // -2147483648 too, whose magnitude no int32_t holds.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char reversed[10];  // 4294967295 has ten digits
    uint8_t count = 0;
    do {
        reversed[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    Text255 result;
    if (value < 0) result.Chars[result.Length++] = '-';
    while (count > 0) result.Chars[result.Length++] = reversed[--count];
    return result;
}

Text255 IntToTextZero(int32_t value, uint8_t digits) {
    Text255 result = IntToText(value);
    const uint8_t wanted = digits < ZeroTextMax ? digits : ZeroTextMax;
    // The zeros go in front of whatever the text is, a minus sign included;
    // a negative value with two digits wanted already has two characters.
    if (result.Length < wanted) {
        PadFront(result, uint16_t(wanted - result.Length), '0');
    }
    return result;
}

Text255 UpperText(Text255 text) {
    for (uint16_t i = 0; i < text.Length; ++i) {
        char ch = text.Chars[i];
        if (ch >= 'a' && ch <= 'z') text.Chars[i] = char(ch - ('a' - 'A'));
    }
    return text;
}

int32_t TextToIntOr(const Text255& text, int32_t fallback) {
    uint16_t at = 0;
    while (at < text.Length && text.Chars[at] == ' ') ++at;

    bool negative = false;
    if (at < text.Length && (text.Chars[at] == '+' || text.Chars[at] == '-')) {
        negative = text.Chars[at] == '-';
        ++at;
    }

    uint32_t magnitude = 0;
    if (at < text.Length && text.Chars[at] == '$') {
        // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1.
        if (!ReadHex(text, uint16_t(at + 1), magnitude)) return fallback;
    } else {
        // A negative decimal reaches one further than a positive one.
        const uint32_t limit = negative ? 2147483648u : 2147483647u;
        if (!ReadDecimal(text, at, limit, magnitude)) return fallback;
    }
    // Negation modulo 2^32 keeps -2147483648 and negated patterns defined.
    return int32_t(negative ? 0u - magnitude : magnitude);
}

Text255 TrimText(Text255 text, char mode, char ch) {
    const char letter = mode >= 'a' && mode <= 'z' ? char(mode - ('a' - 'A'))
                                                    : mode;
    const bool atEnd = letter == 'B' || letter == 'O' || letter == 'P' ||
                       letter == 'R' || letter == 'T';
    const bool atStart =
        letter == 'B' || letter == 'O' || letter == 'L' || letter == 'Z';

    if (atEnd) {
        while (text.Length > 0 && text.Chars[text.Length - 1] == ch) {
            --text.Length;
        }
    }
    if (atStart) {
        uint16_t run = 0;
        while (run < text.Length && text.Chars[run] == ch) ++run;
        KeepChars(text, run, uint16_t(text.Length - run));
    }
    return text;
}

Text255 FieldOf(Text255 text, const Text255& delimiter, uint8_t n) {
    const uint16_t length = text.Length;
    const uint16_t size = delimiter.Length;
    if (length == 0 || size == 0 || length < size || n == 0) return text;

    // Positions are 1-based and 16-bit, so that a step past the end of a
    // 255-character text does not wrap round to its start.
    uint16_t field = 0;
    uint16_t start = 1;
    for (;;) {
        ++field;
        const uint16_t next = FindFrom(text, delimiter, start);
        if (field == n) {
            KeepChars(text, uint16_t(start - 1), uint16_t(next - start));
            return text;
        }
        start = uint16_t(next + size);
        if (start > length) break;
    }
    text.Length = 0;
    return text;
}
