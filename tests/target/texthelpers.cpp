// Target test program: runs the text helpers and the real-number text of the
// readings over a table of cases and
// writes one line per case, "Helper arguments -> result", then "END". The
// host build's output is the reference that the 16-bit build must reproduce
// byte for byte, so every line depends only on the helpers' own results.
// Texts are written between quotes, with bytes outside printable ASCII and
// the backslash spelled \xHH, so the output is plain ASCII on any console.
#include <stdint.h>

#include "platform/stdstream.hpp"
#include "sensor/decode.hpp"
#include "text/bounded.hpp"
#include "text/helpers.hpp"

void ProgramMain();

namespace {

// ---- Writing the lines ---------------------------------------------------

void Put(const char* text) { StdWrite(text, CStringLength(text)); }

void PutInt(int32_t value) { StdWriteText(IntToText(value)); }

void PutByte(uint8_t byte) {
    static const char Hex[] = "0123456789ABCDEF";
    const bool plain = byte >= 32 && byte <= 126 && byte != '\\';
    if (plain) {
        char ch = char(byte);
        StdWrite(&ch, 1);
        return;
    }
    const char escaped[4] = {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
    StdWrite(escaped, 4);
}

void PutBytes(const void* bytes, uint16_t count) {
    Put("'");
    for (uint16_t i = 0; i < count; ++i) {
        PutByte(static_cast<const uint8_t*>(bytes)[i]);
    }
    Put("'");
}

void PutQuoted(const Text255& text) { PutBytes(text.Chars, text.Length); }

void PutChar(char ch) { PutBytes(&ch, 1); }

void PutArrow() { Put(" -> "); }

// A case's text: Run copies of RunChar, then Rest. The run lets a table row
// describe a text of up to 255 characters without spelling it out.
Text255 MakeText(uint8_t run, char runChar, const char* rest) {
    Text255 text = RepeatChar(run, runChar);
    text += rest;
    return text;
}

// ---- FillBytes -----------------------------------------------------------

constexpr uint8_t FillSentinel = '.';
constexpr uint16_t FillShown = 24;  // bytes of the area written per case
uint8_t FillArea[1040];

void ClearFillArea() {
    for (uint16_t i = 0; i < sizeof FillArea; ++i) FillArea[i] = FillSentinel;
}

void RunFillBytes() {
    static const uint16_t Counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16};
    static const uint8_t Values[] = {'x', 0x00, 0x80, 0xFF};
    for (uint8_t value : Values) {
        for (uint16_t offset = 0; offset < 4; ++offset) {
            for (uint16_t count : Counts) {
                ClearFillArea();
                FillBytes(FillArea + offset, count, value);
                Put("FillBytes ");
                PutInt(offset);
                Put(" ");
                PutInt(count);
                Put(" ");
                PutInt(value);
                PutArrow();
                PutBytes(FillArea, FillShown);
                StdEndLine();
            }
        }
    }

    // Long fills: the number of bytes that hold the value, and whether the
    // bytes around the fill kept the sentinel.
    static const uint16_t LongCounts[] = {255, 1024, 1030, 1035};
    for (uint16_t count : LongCounts) {
        ClearFillArea();
        FillBytes(FillArea + 1, count, 'x');
        int32_t filled = 0;
        bool intact = FillArea[0] == FillSentinel;
        for (uint16_t i = 1; i < sizeof FillArea; ++i) {
            if (FillArea[i] == 'x') ++filled;
            if (i > count && FillArea[i] != FillSentinel) intact = false;
        }
        Put("FillBytes 1 ");
        PutInt(count);
        Put(" 120 -> ");
        PutInt(filled);
        Put(intact ? " filled, rest intact" : " filled, rest OVERWRITTEN");
        StdEndLine();
    }
}

// ---- RepeatChar ----------------------------------------------------------

void RunRepeatChar() {
    static const struct {
        uint8_t Count;
        char Ch;
    } Cases[] = {{0, 'x'}, {1, '='}, {5, '*'}, {7, '\xCD'}, {63, '='},
                 {255, '#'}};
    for (const auto& c : Cases) {
        Put("RepeatChar ");
        PutInt(c.Count);
        Put(" ");
        PutChar(c.Ch);
        PutArrow();
        PutQuoted(RepeatChar(c.Count, c.Ch));
        StdEndLine();
    }
}

// ---- AlignText -----------------------------------------------------------

struct AlignCase {
    const char* Text;
    uint16_t Width;
    uint8_t Run = 0;
    char RunChar = 0;
};

void PutAlign(const Text255& text, uint16_t width, uint8_t mode, char fill) {
    Put("AlignText ");
    PutQuoted(text);
    Put(" ");
    PutInt(width);
    Put(" ");
    PutInt(mode);
    Put(" ");
    PutChar(fill);
    PutArrow();
    PutQuoted(AlignText(text, width, mode, fill));
    StdEndLine();
}

void RunAlignText() {
    static const AlignCase Cases[] = {
        {"abc", 7},      {"abc", 8},       {"abc", 4},     {"abc", 3},
        {"", 3},         {"", 0},          {"abcdefg", 3}, {"abcdefgh", 3},
        {"abcdefgh", 4}, {"abcdefg", 0},   {"abcdefg", 1}, {"ab", 1},
        {"", 255},      {"abc", 255},     {"abc", 300},
        {"", 1, 255, 'z'}, {"a", 200, 200, 'z'},
    };
    static const uint8_t Modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 254, 255};
    for (const AlignCase& c : Cases) {
        const Text255 text = MakeText(c.Run, c.RunChar, c.Text);
        for (uint8_t mode : Modes) PutAlign(text, c.Width, mode, '.');
    }
    PutAlign("abc", 9, AlignCentre, ' ');
    PutAlign("abc", 9, AlignRight, '\xB0');
}

// ---- IntToText, IntToTextZero --------------------------------------------

void RunIntToText() {
    static const int32_t Values[] = {
        0,         1,          -1,          9,          10,
        -10,       99,         100,         2026,       65535,
        65536,     -65536,     1000000000,  -999999999, 2147483646,
        INT32_MAX, -INT32_MAX, INT32_MIN};
    for (int32_t value : Values) {
        Put("IntToText ");
        PutInt(value);
        PutArrow();
        PutQuoted(IntToText(value));
        StdEndLine();
    }

    static const struct {
        int32_t Value;
        uint8_t Digits;
    } ZeroCases[] = {{5, 2},         {0, 2},   {59, 2},  {123, 2},
                     {-5, 2},        {-5, 3},  {-5, 4},  {7, 0},
                     {0, 0},         {0, 1},   {42, 10}, {INT32_MIN, 11},
                     {INT32_MIN, 12}, {1, 79}, {1, 80},  {1, 81},
                     {-1, 255}};
    for (const auto& c : ZeroCases) {
        Put("IntToTextZero ");
        PutInt(c.Value);
        Put(" ");
        PutInt(c.Digits);
        PutArrow();
        PutQuoted(IntToTextZero(c.Value, c.Digits));
        StdEndLine();
    }
}

// ---- UpperText -----------------------------------------------------------

void RunUpperText() {
    static const char* const Texts[] = {
        "",
        "namereno.csv",
        "abcdefghijklmnopqrstuvwxyz",
        "ABC xyz 019 @[`{~",
        "\x01\x7F\x80\xE1\xFA\xFF",
    };
    for (const char* text : Texts) {
        Put("UpperText ");
        PutQuoted(text);
        PutArrow();
        PutQuoted(UpperText(text));
        StdEndLine();
    }
    const Text255 full = MakeText(254, 'q', "!");
    Put("UpperText ");
    PutQuoted(full);
    PutArrow();
    PutQuoted(UpperText(full));
    StdEndLine();
}

// ---- TextToIntOr ---------------------------------------------------------

void RunTextToIntOr() {
    static const char* const Texts[] = {
        "12",          " 12",         "     12",     "+12",
        "-12",         "  -12",       "0000000000012", "0",
        "-0",          "+0",          "2147483647",  "-2147483648",
        "2147483648",  "-2147483649", "+2147483648", "4294967296",
        "4294967303",  "99999999999", "$1F",         "$1f",
        "$0",          "$aBcDeF",     "-$10",        "+$10",
        "$7FFFFFFF",   "$80000000",   "-$80000000",  "$FFFFFFFF",
        "-$FFFFFFFF",  "$000000000FFFFFFFF", "$100000000", "$123456789",
        "",            " ",           "12 ",         "- 12",
        "+",           "-",           "+-1",         "--1",
        "$",           "-$",          "$ 1",         "$-1",
        "$g",          "$1G",         "0x1F",        "1.5",
        "12a",         "1 2",         "\t12",        "12\t",
    };
    static const int32_t Defaults[] = {7, INT32_MIN};
    for (int32_t fallback : Defaults) {
        for (const char* text : Texts) {
            Put("TextToIntOr ");
            PutQuoted(text);
            Put(" ");
            PutInt(fallback);
            PutArrow();
            PutInt(TextToIntOr(text, fallback));
            StdEndLine();
        }
    }
    static const AlignCase LongTexts[] = {
        {"5", 0, 254, ' '}, {"123", 0, 252, '0'}, {"", 0, 255, ' '}};
    for (const AlignCase& c : LongTexts) {
        const Text255 text = MakeText(c.Run, c.RunChar, c.Text);
        Put("TextToIntOr ");
        PutQuoted(text);
        Put(" 7 -> ");
        PutInt(TextToIntOr(text, 7));
        StdEndLine();
    }
}

// ---- TrimText ------------------------------------------------------------

void PutTrim(const Text255& text, char mode, char ch) {
    Put("TrimText ");
    PutQuoted(text);
    Put(" ");
    PutChar(mode);
    Put(" ");
    PutChar(ch);
    PutArrow();
    PutQuoted(TrimText(text, mode, ch));
    StdEndLine();
}

void RunTrimText() {
    // Every letter that strips, in both cases, and neighbours that do not.
    static const char Modes[] = "BOLZPRTbolzprtAXx@[`{ \xC2\xE2";
    for (uint16_t i = 0; i < sizeof Modes - 1; ++i) {
        PutTrim("xxaxx", Modes[i], 'x');
    }
    static const struct {
        const char* Text;
        char Mode;
        char Ch;
    } Cases[] = {{"   ", 'o', ' '},   {"  45.1  ", 'o', ' '},
                 {" a b ", 'O', ' '}, {"  note ", 'l', ' '},
                 {"", 'B', 'x'},      {"x", 'T', 'x'},
                 {"x", 'Z', 'x'},     {"xxaxx", 'B', 'a'}};
    for (const auto& c : Cases) PutTrim(c.Text, c.Mode, c.Ch);
    PutTrim(MakeText(255, ' ', ""), 'L', ' ');
    PutTrim(MakeText(254, ' ', "a"), 'O', ' ');
    PutTrim(MakeText(1, 'a', "") + RepeatChar(254, ' '), 'T', ' ');
}

// ---- FieldOf -------------------------------------------------------------

void RunFieldOf() {
    static const struct {
        const char* Text;
        const char* Delimiter;
        uint8_t Run = 0;
        char RunChar = 0;
    } Cases[] = {
        {"a,b,c", ","},
        {",a,,b,", ","},
        {",", ","},
        {"45.1, 21.3, ** note", "**"},
        {"45.1,21.3,** Chyba", ","},
        {"a***b", "**"},
        {"**abc", "**"},
        {"abc**", "**"},
        {"**", "**"},
        {"ab", "**"},
        {"ab*", "**"},
        {"a", "**"},
        {"aXYbXYc", "XY"},
        {"aXbXYc", "XY"},
        {"a,b", ""},
        {"", ","},
        {"", ""},
        {"", ",", 255, 'x'},
        {",", ",", 254, 'x'},
        {",y", ",", 253, 'x'},
        {"*", "**", 254, 'x'},
        {"", ",", 255, ','},
    };
    static const uint8_t Fields[] = {0, 1, 2, 3, 4, 5, 6, 255};
    for (const auto& c : Cases) {
        const Text255 text = MakeText(c.Run, c.RunChar, c.Text);
        for (uint8_t n : Fields) {
            Put("FieldOf ");
            PutQuoted(text);
            Put(" ");
            PutQuoted(c.Delimiter);
            Put(" ");
            PutInt(n);
            PutArrow();
            PutQuoted(FieldOf(text, c.Delimiter, n));
            StdEndLine();
        }
    }
}

// ---- BoundedText ---------------------------------------------------------

void RunBoundedText() {
    BoundedText<5> narrow("abcdefgh");
    Put("BoundedText<5> 'abcdefgh' -> ");
    PutQuoted(narrow);
    StdEndLine();

    narrow = "abc";
    narrow += narrow;
    Put("BoundedText<5> 'abc' += itself -> ");
    PutQuoted(narrow);
    StdEndLine();

    Text255 joined = MakeText(200, 'a', "") + MakeText(100, 'b', "");
    Put("Text255 200 + 100 -> ");
    PutInt(joined.Length);
    Put(" ");
    PutQuoted(joined);
    StdEndLine();
}

// ---- RealToText ----------------------------------------------------------

void RunRealToText() {
    // The value texts of the readings: whole numbers of tenths.
    static const int32_t Tenths[] = {0,    5,    -5,    9,     10,    -10,   99,     -101, 999,
                                     1000, 1234, 32767, -32767, 32768, 65534, 65535};
    for (int32_t k : Tenths) {
        Put("RealToText tenths ");
        PutInt(k);
        PutArrow();
        PutQuoted(RealToText(double(k) / 10.0, 1));
        StdEndLine();
    }

    // The whole contract: every decimals count, halves, the 80-character
    // bound, and values with no digits. The value is shown by its name.
    static const struct {
        const char* Name;
        double Value;
        uint8_t Decimals;
    } Cases[] = {
        {"0.25", 0.25, 1},    {"-0.25", -0.25, 1},   {"2.5", 2.5, 0},
        {"-2.5", -2.5, 0},    {"0.125", 0.125, 2},   {"0.24", 0.24, 1},
        {"123.456", 123.456, 2}, {"99.96", 99.96, 1}, {"0.4", 0.4, 0},
        {"-0.04", -0.04, 1},  {"-0", -0.0, 1},       {"pi", 3.14159265358979, 0},
        {"pi", 3.14159265358979, 3}, {"pi", 3.14159265358979, 11},
        {"pi", 3.14159265358979, 12}, {"pi", 3.14159265358979, 255},
        {"0.123456789012345", 0.123456789012345, 11},
        {"900719925474099.3", 900719925474099.3, 1}, {"1e15", 1e15, 11},
        {"1e300", 1e300, 1},  {"-1e300", -1e300, 11},
        {"the largest double", 1.7976931348623157e308, 11},
        {"infinity", __builtin_inf(), 1}, {"-infinity", -__builtin_inf(), 1},
        {"NaN", __builtin_nan(""), 2}, {"-NaN", -__builtin_nan(""), 0}};
    for (const auto& c : Cases) {
        Put("RealToText ");
        Put(c.Name);
        Put(" ");
        PutInt(c.Decimals);
        PutArrow();
        PutQuoted(RealToText(c.Value, c.Decimals));
        StdEndLine();
    }
}

}  // namespace

void ProgramMain() {
    RunFillBytes();
    RunRepeatChar();
    RunAlignText();
    RunIntToText();
    RunUpperText();
    RunTextToIntOr();
    RunTrimText();
    RunFieldOf();
    RunBoundedText();
    RunRealToText();
    Put("END");
    StdEndLine();
}
