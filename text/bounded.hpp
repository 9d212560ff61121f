// BoundedText<N>: a text of at most N characters (1 <= N <= 255), held as a
// length byte followed by N character bytes, with no terminator and no heap.
//
// Every store keeps the first N characters of the value, whatever its length:
// construction, assignment and concatenation all cut at the destination's
// bound. Texts are small fixed records and are passed by value. Results of
// concatenation are BoundedText<255>, the longest text the program keeps.
//
// Module-level texts need no constructor at run time: the default state is a
// constant (all zeros). A module-level record that holds texts beside plain
// fields is declared with {} (value-initialised), so that it is constant too;
// the DOS link fails on anything that would need a constructor.
//
// Not handled: characters are plain bytes (no code pages, no case folding
// here; see text/helpers.hpp for UpperText); there is no terminator, so a
// text is never handed to C string functions.
#pragma once

#include <stdint.h>

// The non-template core: one copy of each loop for every bound, so that the
// 16-bit build does not carry a copy per instantiation.
void TextStore(uint8_t& length, char* chars, uint8_t bound,
               const char* source, uint16_t count);
void TextAppend(uint8_t& length, char* chars, uint8_t bound,
                const char* source, uint16_t count);
bool TextSame(const char* a, uint8_t aLength, const char* b, uint8_t bLength);
uint16_t CStringLength(const char* text);

template <unsigned N>
struct BoundedText {
    static_assert(N >= 1 && N <= 255, "a BoundedText holds 1 to 255 characters");

    uint8_t Length;
    char Chars[N];

    // Empty. Fully initialised, so that module-level texts and the records
    // that hold them are constant-initialised (zeros in the BSS) and need no
    // constructor at run time.
    constexpr BoundedText() : Length(0), Chars{} {}

    // From a C string (a literal, usually): its first N characters. Not for
    // module-level variables, which the modules' initialisation routines set.
    BoundedText(const char* text) {
        TextStore(Length, Chars, N, text, CStringLength(text));
    }

    // From characters and a count: the first N of them.
    BoundedText(const char* chars, uint16_t count) {
        TextStore(Length, Chars, N, chars, count);
    }

    // From a text of another bound: its first N characters.
    template <unsigned M>
    BoundedText(const BoundedText<M>& other) {
        TextStore(Length, Chars, N, other.Chars, other.Length);
    }

    template <unsigned M>
    BoundedText& operator=(const BoundedText<M>& other) {
        TextStore(Length, Chars, N, other.Chars, other.Length);
        return *this;
    }

    BoundedText& operator=(const char* text) {
        TextStore(Length, Chars, N, text, CStringLength(text));
        return *this;
    }

    template <unsigned M>
    BoundedText& operator+=(const BoundedText<M>& other) {
        TextAppend(Length, Chars, N, other.Chars, other.Length);
        return *this;
    }

    BoundedText& operator+=(const char* text) {
        TextAppend(Length, Chars, N, text, CStringLength(text));
        return *this;
    }

    BoundedText& operator+=(char ch) {
        TextAppend(Length, Chars, N, &ch, 1);
        return *this;
    }

    // Character at a 1-based position, as the texts' positions are counted;
    // 0 for a position outside the text.
    char At(uint16_t position) const {
        return position >= 1 && position <= Length ? Chars[position - 1] : 0;
    }
};

using Text255 = BoundedText<255>;

template <unsigned A, unsigned B>
Text255 operator+(const BoundedText<A>& a, const BoundedText<B>& b) {
    Text255 result(a);
    result += b;
    return result;
}

template <unsigned A>
Text255 operator+(const BoundedText<A>& a, const char* b) {
    Text255 result(a);
    result += b;
    return result;
}

template <unsigned B>
Text255 operator+(const char* a, const BoundedText<B>& b) {
    Text255 result(a);
    result += b;
    return result;
}

template <unsigned A, unsigned B>
bool operator==(const BoundedText<A>& a, const BoundedText<B>& b) {
    return TextSame(a.Chars, a.Length, b.Chars, b.Length);
}

template <unsigned A>
bool operator==(const BoundedText<A>& a, const char* b) {
    uint16_t length = CStringLength(b);
    return length <= 255 && TextSame(a.Chars, a.Length, b, uint8_t(length));
}

template <unsigned A, unsigned B>
bool operator!=(const BoundedText<A>& a, const BoundedText<B>& b) {
    return !(a == b);
}

template <unsigned A>
bool operator!=(const BoundedText<A>& a, const char* b) {
    return !(a == b);
}
