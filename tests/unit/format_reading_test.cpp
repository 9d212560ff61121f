// The display line of a reading and where its two parts go on the screen:
// FormatReading's fields, "?" for empty values, the alignment that pads but
// never cuts, the bounds of 10 and 50 characters; ShowReading's green values
// on row 10 and red problem on row 11, drawing nothing else.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "app/measure.hpp"
#include "console/screen.hpp"
#include "platform/host/hostcontrol.hpp"

namespace {

constexpr int Columns = 80;
constexpr uint32_t TextMemory = 0xB8000;
constexpr uint8_t SentinelChar = 0xB1;
constexpr uint8_t SentinelAttr = 0x5A;
constexpr int ReadingColumn = 15;
constexpr uint8_t Green = 2;
constexpr uint8_t Red = 4;

template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

Text255 TextOf(const std::string& s) { return Text255(s.data(), uint16_t(s.size())); }

std::string Format(const std::string& reading) { return Str(FormatReading(TextOf(reading))); }

TEST(FormatReading, BuildsTheDisplayLineFromTheReadingsFields) {
    struct Case {
        const char* What;
        std::string Reading;
        std::string Line;
    };
    const std::string longNote = "** " + std::string(57, 'n');  // 60 characters
    const Case cases[] = {
        {"values only", "45.6, 23.4", "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. "},
        {"values and the checksum note", "45.6, -3.2, ** Nesedi kontrolni soucet!",
         "Vlhkost:  45.6 %, teplota:   -3.2 stupnu C. ** Nesedi kontrolni soucet!"},
        {"the time-out", ", , ** Chyba komunikace - neprisel ocekavany signal!",
         "Vlhkost:     ? %, teplota:      ? stupnu C. ** Chyba komunikace - neprisel ocekavany signal!"},
        {"the wiring error", ", , ** Chyba zapojeni - na datove lince neni napeti!",
         "Vlhkost:     ? %, teplota:      ? stupnu C. ** Chyba zapojeni - na datove lince neni napeti!"},
        {"an empty reading", "", "Vlhkost:     ? %, teplota:      ? stupnu C. "},
        {"blank fields", "   ,   ,   ", "Vlhkost:     ? %, teplota:      ? stupnu C. "},
        {"humidity without temperature", "45.6", "Vlhkost:  45.6 %, teplota:      ? stupnu C. "},
        {"100.0 fills the humidity's width", "100.0, 23.4", "Vlhkost: 100.0 %, teplota:   23.4 stupnu C. "},
        {"-40.0 gets one blank", "45.6, -40.0", "Vlhkost:  45.6 %, teplota:  -40.0 stupnu C. "},
        {"-100.0 fills the temperature's width", "45.6, -100.0",
         "Vlhkost:  45.6 %, teplota: -100.0 stupnu C. "},
        {"wider values are not cut to the width", "1234567, 12345678",
         "Vlhkost: 1234567 %, teplota: 12345678 stupnu C. "},
        {"values longer than 10 are cut to 10", "123456789012, -123456789012",
         "Vlhkost: 1234567890 %, teplota: -123456789 stupnu C. "},
        {"one-digit values", "7, 0", "Vlhkost:     7 %, teplota:      0 stupnu C. "},
        {"blanks around every field go", "  45.6  ,   23.4   ,   ** note   ",
         "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. ** note"},
        {"blanks inside the note stay", "1, 2, **  two  blanks",
         "Vlhkost:     1 %, teplota:      2 stupnu C. **  two  blanks"},
        {"a note longer than 50 is cut to 50", "45.6, 23.4, " + longNote,
         "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. " + longNote.substr(0, 50)},
        {"a fourth field is dropped", "45.6, 23.4, ** first, second",
         "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. ** first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Format(c.Reading), c.Line);
    }
}

void FillRow(int row) {
    for (int col = 1; col <= Columns; ++col) {
        Host::PokeWord(TextMemory + uint32_t((row - 1) * Columns + col - 1) * 2,
                       uint16_t(SentinelAttr << 8 | SentinelChar));
    }
}

// A row's expected characters and attributes: the sentinel everywhere but
// text from column 15 in attr.
struct RowImage {
    std::string Chars;
    std::string Attrs;
};

RowImage Expected(const std::string& text, uint8_t attr) {
    RowImage image{std::string(Columns, char(SentinelChar)), std::string(Columns, char(SentinelAttr))};
    image.Chars.replace(ReadingColumn - 1, text.size(), text);
    image.Attrs.replace(ReadingColumn - 1, text.size(), std::string(text.size(), char(attr)));
    return image;
}

RowImage Shown(int row) {
    RowImage image{Host::ScreenRow(row), ""};
    for (int col = 1; col <= Columns; ++col) image.Attrs += char(Host::ScreenAttr(col, row));
    return image;
}

TEST(ShowReading, PutsTheValuesInGreenOnRowTenAndTheProblemInRedOnRowEleven) {
    struct Case {
        const char* What;
        std::string Line;
        std::string Values;   // on row 10
        std::string Problem;  // on row 11; empty: the row is left alone
    };
    const Case cases[] = {
        {"no problem", "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. ",
         "Vlhkost:  45.6 %, teplota:   23.4 stupnu C. ", ""},
        {"a checksum mismatch", "Vlhkost:  45.6 %, teplota:   -3.2 stupnu C. ** Nesedi kontrolni soucet!",
         "Vlhkost:  45.6 %, teplota:   -3.2 stupnu C. ", "Nesedi kontrolni soucet!"},
        {"a time-out",
         "Vlhkost:     ? %, teplota:      ? stupnu C. ** Chyba komunikace - neprisel ocekavany signal!",
         "Vlhkost:     ? %, teplota:      ? stupnu C. ", "Chyba komunikace - neprisel ocekavany signal!"},
        {"the problem's leading blanks go, its trailing ones stay", "values**    late  ", "values",
         "late  "},
        {"nothing before the marker leaves row 10 alone", "**problem", "", "problem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Host::Reset();
        ScreenInit();
        for (int row = 9; row <= 12; ++row) FillRow(row);
        ShowReading(TextOf(c.Line));

        const RowImage values = Expected(c.Values, Green);
        const RowImage problem = Expected(c.Problem, Red);
        EXPECT_EQ(Shown(10).Chars, values.Chars);
        EXPECT_EQ(Shown(10).Attrs, values.Attrs);
        EXPECT_EQ(Shown(11).Chars, problem.Chars);
        EXPECT_EQ(Shown(11).Attrs, problem.Attrs);
        const RowImage untouched = Expected("", 0);
        for (int row : {9, 12}) {
            EXPECT_EQ(Shown(row).Chars, untouched.Chars) << row;
            EXPECT_EQ(Shown(row).Attrs, untouched.Attrs) << row;
        }
    }
}

}  // namespace
