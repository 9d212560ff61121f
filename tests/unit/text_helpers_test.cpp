// The text helpers: fills, alignment, integer text both ways, upper case,
// trimming and fields, each as a table of cases.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "text/helpers.hpp"

namespace {

std::string Str(const Text255& text) {
    return std::string(text.Chars, text.Length);
}

Text255 Txt(const std::string& value) {
    return Text255(value.data(), uint16_t(value.size()));
}

// ---- FillBytes -----------------------------------------------------------

constexpr uint8_t Sentinel = 0xA5;

// Fills count bytes at offset inside a sentinel-filled buffer and checks
// that exactly those bytes changed.
void ExpectFillOf(uint16_t offset, uint16_t count, uint8_t value) {
    std::vector<uint8_t> buffer(offset + count + 16u, Sentinel);
    FillBytes(buffer.data() + offset, count, value);
    for (size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= offset && i < size_t(offset) + count;
        ASSERT_EQ(buffer[i], inside ? value : Sentinel)
            << "byte " << i << " of a fill of " << count << " at " << offset;
    }
}

TEST(FillBytes, StoresExactlyCountBytesAtAnyAlignment) {
    const uint16_t counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 255, 1023};
    for (uint16_t offset = 0; offset < 4; ++offset) {
        for (uint16_t count : counts) ExpectFillOf(offset, count, 0x3C);
    }
}

TEST(FillBytes, RepeatsEveryByteValueUnchanged) {
    // The high values would come out wrong if the byte were sign-extended
    // before it is spread over the word.
    const uint8_t values[] = {0x00, 0x01, 0x5A, 0x7F, 0x80, 0xFF};
    for (uint8_t value : values) ExpectFillOf(1, 9, value);
}

TEST(FillBytes, CountsPastAByteOfWords) {
    // 1030 bytes are 257 words and 2 bytes: a word count kept in 8 bits
    // would stop after the first word.
    ExpectFillOf(0, 1030, 0x11);
    ExpectFillOf(3, 65535, 0x22);
}

// ---- RepeatChar ----------------------------------------------------------

TEST(RepeatChar, GivesCountCopies) {
    const struct {
        uint8_t Count;
        char Ch;
    } cases[] = {{0, 'x'}, {1, '='}, {4, '-'}, {7, '\xCD'}, {63, '='},
                 {255, '*'}};
    for (const auto& c : cases) {
        EXPECT_EQ(Str(RepeatChar(c.Count, c.Ch)), std::string(c.Count, c.Ch))
            << int(c.Count);
    }
}

// ---- AlignText -----------------------------------------------------------

struct AlignCase {
    const char* Text;
    uint16_t Width;
    uint8_t Mode;
    const char* Expected;  // fill '.'
};

const AlignCase AlignCases[] = {
    // Shorter than the field: filled out, whatever may be cut.
    {"abc", 7, 0, "abc...."},
    {"abc", 7, 1, "..abc.."},
    {"abc", 7, 2, "....abc"},
    {"abc", 7, 3, "abc"},
    {"abc", 8, 1, "..abc..."},
    {"abc", 4, 1, "abc."},
    {"abc", 7, 4, "abc...."},
    {"abc", 7, 5, "..abc.."},
    {"abc", 7, 6, "....abc"},
    {"abc", 7, 7, "abc"},
    {"", 3, 1, "..."},
    {"", 1, 2, "."},
    {"", 0, 0, ""},
    // As long as the field: unchanged in every mode.
    {"abc", 3, 0, "abc"},
    {"abc", 3, 5, "abc"},
    {"abc", 3, 6, "abc"},
    // Longer: cut only from mode 4 on.
    {"abcdefg", 3, 0, "abcdefg"},
    {"abcdefg", 3, 1, "abcdefg"},
    {"abcdefg", 3, 2, "abcdefg"},
    {"abcdefg", 3, 3, "abcdefg"},
    {"abcdefg", 3, 4, "abc"},
    {"abcdefg", 3, 5, "cde"},
    {"abcdefg", 3, 6, "efg"},
    {"abcdefg", 3, 7, "abcdefg"},
    {"abcdefgh", 3, 5, "cde"},
    {"abcdefgh", 4, 5, "cdef"},
    {"abcdefg", 0, 4, ""},
    {"abcdefg", 0, 5, ""},
    {"abcdefg", 0, 6, ""},
    // Any mode of 4 or more cuts, not only those with bit 2 set.
    {"abcdefg", 3, 8, "abc"},
    {"abcdefg", 3, 9, "cde"},
    {"abcdefg", 3, 254, "efg"},
    {"abcdefg", 3, 255, "abcdefg"},
    {"abc", 5, 254, "..abc"},
};

TEST(AlignText, FitsTheTextToTheWidthByMode) {
    for (const AlignCase& c : AlignCases) {
        EXPECT_EQ(Str(AlignText(Text255(c.Text), c.Width, c.Mode, '.')),
                  c.Expected)
            << "'" << c.Text << "' width " << c.Width << " mode " << int(c.Mode);
    }
}

TEST(AlignText, FillsToTheFullLengthOfAText) {
    const std::string abc = "abc";
    EXPECT_EQ(Str(AlignText(Txt(abc), 255, AlignLeft, ' ')),
              abc + std::string(252, ' '));
    EXPECT_EQ(Str(AlignText(Txt(abc), 255, AlignRight, ' ')),
              std::string(252, ' ') + abc);
    EXPECT_EQ(Str(AlignText(Txt(abc), 255, AlignCentre, ' ')),
              std::string(126, ' ') + abc + std::string(126, ' '));

    const std::string full(255, 'z');
    EXPECT_EQ(Str(AlignText(Txt(full), 255, AlignCentre, ' ')), full);
    EXPECT_EQ(Str(AlignText(Txt(full), 1, AlignRight | AlignMayCut, ' ')),
              "z");
}

TEST(AlignText, AWidthAbove255GivesAText255Long) {
    // No text is longer; the field is filled as far as a text reaches.
    EXPECT_EQ(Str(AlignText(Text255("abc"), 300, AlignLeft, '.')),
              "abc" + std::string(252, '.'));
    EXPECT_EQ(Str(AlignText(Text255("abc"), 300, AlignRight, '.')),
              std::string(252, '.') + "abc");
}

// ---- IntToText, IntToTextZero --------------------------------------------

TEST(IntToText, GivesTheDecimalTextWithoutLeadingZeros) {
    const struct {
        int32_t Value;
        const char* Expected;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {10, "10"},
        {-10, "-10"},
        {2026, "2026"},
        {1000000000, "1000000000"},
        {2147483647, "2147483647"},
        {-2147483647, "-2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(IntToText(c.Value)), c.Expected) << c.Value;
    }
}

TEST(IntToTextZero, PutsZerosInFrontUpToDigitsCharacters) {
    const struct {
        int32_t Value;
        uint8_t Digits;
        const char* Expected;
    } cases[] = {
        {5, 2, "05"},
        {0, 2, "00"},
        {59, 2, "59"},
        {123, 2, "123"},
        {-5, 2, "-5"},
        {-5, 4, "00-5"},  // the zeros go in front of the whole text
        {7, 0, "7"},
        {0, 1, "0"},
        {42, 10, "0000000042"},
        {INT32_MIN, 12, "0-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(IntToTextZero(c.Value, c.Digits)), c.Expected)
            << c.Value << " with " << int(c.Digits);
    }
}

TEST(IntToTextZero, StopsAt80Characters) {
    EXPECT_EQ(Str(IntToTextZero(1, 80)), std::string(79, '0') + "1");
    EXPECT_EQ(Str(IntToTextZero(1, 255)), std::string(79, '0') + "1");
}

// ---- UpperText -----------------------------------------------------------

TEST(UpperText, ChangesOnlyTheLettersAToZ) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"", ""},
        {"namereno.csv", "NAMERENO.CSV"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"ABC xyz 019", "ABC XYZ 019"},
        {"@[`{~", "@[`{~"},  // the neighbours of both alphabets
        {"\xE1\xFA\x81\xE2", "\xE1\xFA\x81\xE2"},  // above 127, not a-z
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(UpperText(Text255(c.Text))), c.Expected) << c.Text;
    }
    const std::string full(255, 'q');
    EXPECT_EQ(Str(UpperText(Txt(full))), std::string(255, 'Q'));
}

// ---- TextToIntOr ---------------------------------------------------------

struct NumberCase {
    const char* Text;
    int32_t Expected;  // with the default 7
};

const NumberCase NumberCases[] = {
    {"12", 12},
    {" 12", 12},
    {"     12", 12},
    {"+12", 12},
    {"  -12", -12},
    {"0000000000012", 12},
    {"0", 0},
    {"-0", 0},
    {"7", 7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"+0002147483647", 2147483647},
    {"-0002147483648", INT32_MIN},
    {"$1F", 31},
    {"$1f", 31},
    {"$0", 0},
    {"$aBcDeF", 0xABCDEF},
    {"-$10", -16},
    {"+$10", 16},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"-$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"$000000000FFFFFFFF", -1},
};

TEST(TextToIntOr, ReadsSignedDecimalAndHexadecimal) {
    for (const NumberCase& c : NumberCases) {
        EXPECT_EQ(TextToIntOr(Text255(c.Text), 7), c.Expected) << c.Text;
    }
}

const char* const NotNumbers[] = {
    "",
    " ",
    "      ",
    "12 ",
    "- 12",
    "+ 12",
    "+",
    "-",
    "+-1",
    "--1",
    "$",
    "-$",
    "$ 1",
    "$-1",
    "$g",
    "$1G",
    "0x1F",
    "1.5",
    "12a",
    "1 2",
    "\t12",
    "12\t",
    "2147483648",
    "-2147483649",
    "+2147483648",
    "4294967296",  // these three wrap round 2^32 to 0, 7 and 12
    "4294967303",
    "4294967308",
    "99999999999",
    "$100000000",
    "$123456789",
    "-$100000000",
};

TEST(TextToIntOr, GivesTheDefaultForAnyOtherText) {
    for (const char* text : NotNumbers) {
        EXPECT_EQ(TextToIntOr(Text255(text), 7), 7) << "'" << text << "'";
        EXPECT_EQ(TextToIntOr(Text255(text), INT32_MIN), INT32_MIN)
            << "'" << text << "'";
    }
}

TEST(TextToIntOr, ReadsDigitsAtTheEndOfAFullText) {
    EXPECT_EQ(TextToIntOr(Txt(std::string(254, ' ') + "5"), 7), 5);
    EXPECT_EQ(TextToIntOr(Txt(std::string(252, '0') + "123"), 7), 123);
    EXPECT_EQ(TextToIntOr(Txt(std::string(255, ' ')), 7), 7);
}

// ---- TrimText ------------------------------------------------------------

TEST(TrimText, StripsByTheModeLetter) {
    const struct {
        const char* Text;
        char Mode;
        char Ch;
        const char* Expected;
    } cases[] = {
        {"   ", 'o', ' ', ""},
        {"  45.1  ", 'o', ' ', "45.1"},
        {" a b ", 'O', ' ', "a b"},
        {"  note ", 'l', ' ', "note "},
        {"", 'B', 'x', ""},
        {"x", 'T', 'x', ""},
        {"x", 'Z', 'x', ""},
        {"xxaxx", 'B', 'x', "a"},
        {"xxaxx", 'O', 'x', "a"},
        {"xxaxx", 'b', 'x', "a"},
        {"xxaxx", 'o', 'x', "a"},
        {"xxaxx", 'L', 'x', "axx"},
        {"xxaxx", 'Z', 'x', "axx"},
        {"xxaxx", 'l', 'x', "axx"},
        {"xxaxx", 'z', 'x', "axx"},
        {"xxaxx", 'P', 'x', "xxa"},
        {"xxaxx", 'R', 'x', "xxa"},
        {"xxaxx", 'T', 'x', "xxa"},
        {"xxaxx", 'p', 'x', "xxa"},
        {"xxaxx", 'r', 'x', "xxa"},
        {"xxaxx", 't', 'x', "xxa"},
        {"xxaxx", 'A', 'x', "xxaxx"},
        {"xxaxx", 'X', 'x', "xxaxx"},
        {"xxaxx", ' ', 'x', "xxaxx"},
        {"xxaxx", '\0', 'x', "xxaxx"},
        {"xxaxx", '\xC2', 'x', "xxaxx"},  // 'B' + 128 is no letter
        {"xxaxx", '\xE2', 'x', "xxaxx"},  // 'b' + 128 is no letter
        {"xxaxx", 'B', 'a', "xxaxx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(TrimText(Text255(c.Text), c.Mode, c.Ch)), c.Expected)
            << "'" << c.Text << "' mode " << int(uint8_t(c.Mode));
    }
}

TEST(TrimText, StripsAFullTextOfTheCharacter) {
    const std::string full(255, ' ');
    EXPECT_EQ(Str(TrimText(Txt(full), 'L', ' ')), "");
    EXPECT_EQ(Str(TrimText(Txt("a" + std::string(254, ' ')), 'T', ' ')), "a");
    EXPECT_EQ(Str(TrimText(Txt(std::string(254, ' ') + "a"), 'Z', ' ')), "a");
}

// ---- FieldOf -------------------------------------------------------------

struct FieldCase {
    const char* Text;
    const char* Delimiter;
    uint8_t N;
    const char* Expected;
};

const FieldCase FieldCases[] = {
    {"a,b,c", ",", 0, "a,b,c"},
    {"a,b,c", ",", 1, "a"},
    {"a,b,c", ",", 2, "b"},
    {"a,b,c", ",", 3, "c"},
    {"a,b,c", ",", 4, ""},
    {"a,b,c", ",", 255, ""},
    {",a,,b,", ",", 1, ""},
    {",a,,b,", ",", 2, "a"},
    {",a,,b,", ",", 3, ""},
    {",a,,b,", ",", 4, "b"},
    {",a,,b,", ",", 5, ""},
    {",a,,b,", ",", 6, ""},
    {"45.1,21.3", ",", 2, "21.3"},
    {",", ",", 1, ""},
    {",", ",", 2, ""},
    {"45.1, 21.3, ** note", "**", 1, "45.1, 21.3, "},
    {"45.1, 21.3, ** note", "**", 2, " note"},
    {"45.1, 21.3, ** note", "**", 3, ""},
    {"a***b", "**", 1, "a"},
    {"a***b", "**", 2, "*b"},
    {"**abc", "**", 1, ""},
    {"**abc", "**", 2, "abc"},
    {"abc**", "**", 1, "abc"},
    {"abc**", "**", 2, ""},
    {"**", "**", 1, ""},
    {"**", "**", 2, ""},
    {"ab", "**", 1, "ab"},
    {"ab", "**", 2, ""},
    {"ab*", "**", 1, "ab*"},
    {"aXYbXYc", "XY", 3, "c"},
    {"aXbXYc", "XY", 1, "aXb"},
    // Shorter than the delimiter, or nothing to split: the whole text.
    {"a", "**", 1, "a"},
    {"a", "**", 2, "a"},
    {"a", "**", 255, "a"},
    {"a,b", "", 1, "a,b"},
    {"a,b", "", 2, "a,b"},
    {"a,b", "", 7, "a,b"},
    {"", ",", 1, ""},
    {"", ",", 3, ""},
};

TEST(FieldOf, SplitsAtNonOverlappingDelimitersFromTheLeft) {
    for (const FieldCase& c : FieldCases) {
        EXPECT_EQ(Str(FieldOf(Text255(c.Text), Text255(c.Delimiter), c.N)),
                  c.Expected)
            << "field " << int(c.N) << " of '" << c.Text << "' at '"
            << c.Delimiter << "'";
    }
}

TEST(FieldOf, CountsPositionsOfAFullTextWithoutWrapping) {
    const Text255 comma(",");
    const std::string plain(255, 'x');
    EXPECT_EQ(Str(FieldOf(Txt(plain), comma, 1)), plain);
    EXPECT_EQ(Str(FieldOf(Txt(plain), comma, 2)), "");

    const std::string lastIsComma = std::string(254, 'x') + ",";
    EXPECT_EQ(Str(FieldOf(Txt(lastIsComma), comma, 1)), std::string(254, 'x'));
    EXPECT_EQ(Str(FieldOf(Txt(lastIsComma), comma, 2)), "");

    const std::string lastIsField = std::string(253, 'x') + ",y";
    EXPECT_EQ(Str(FieldOf(Txt(lastIsField), comma, 2)), "y");
    EXPECT_EQ(Str(FieldOf(Txt(lastIsField), comma, 3)), "");

    const std::string halfStar = std::string(254, 'x') + "*";
    EXPECT_EQ(Str(FieldOf(Txt(halfStar), Text255("**"), 1)), halfStar);

    // 128 fields of "a": the last starts at position 255.
    std::string many = "a";
    while (many.size() < 255) many += ",a";
    EXPECT_EQ(Str(FieldOf(Txt(many), comma, 128)), "a");
    EXPECT_EQ(Str(FieldOf(Txt(many), comma, 129)), "");

    // 256 empty fields in 255 commas; the highest n is field 255.
    const std::string commas(255, ',');
    EXPECT_EQ(Str(FieldOf(Txt(commas), comma, 255)), "");
}

}  // namespace
