// Turning one exchange's 40 pulse counts into the reading text, and the
// fixed-point text of a real number.
#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <cmath>
#include <string>

#include "sensor/decode.hpp"

namespace {

using Frame = std::array<uint8_t, 5>;  // humidity, temperature, checksum; sent first to last

template <unsigned N>
std::string Str(const BoundedText<N>& text) {
    return std::string(text.Chars, text.Length);
}

// The counts of a frame whose 1 bits were counted 'one' times and whose 0
// bits 'zero' times, most significant bit of each byte first.
void CountsOf(const Frame& frame, uint16_t one, uint16_t zero, uint16_t (&counts)[SensorBits]) {
    for (uint8_t i = 0; i < SensorBits; ++i) {
        counts[i] = (frame[i / 8] >> (7 - i % 8)) & 1 ? one : zero;
    }
}

TEST(SensorDecode, FramesGiveTheirReadingTexts) {
    struct Case {
        const char* What;
        Frame Bytes;
        uint16_t One, Zero;
        const char* Text;
    };
    const Case cases[] = {
        {"datasheet frame 1", {0x02, 0x92, 0x01, 0x0D, 0xA2}, 35, 13, "65.8, 26.9"},
        {"datasheet frame 2", {0x02, 0x8C, 0x01, 0x5F, 0xEE}, 35, 13, "65.2, 35.1"},
        {"frame 1, checksum one off", {0x02, 0x92, 0x01, 0x0D, 0xA3}, 35, 13,
         "65.8, 26.9, ** Nesedi kontrolni soucet!"},
        {"frame 2, checksum one off", {0x02, 0x8C, 0x01, 0x5F, 0xEF}, 35, 13,
         "65.2, 35.1, ** Nesedi kontrolni soucet!"},
        {"below zero, sign byte in the sum", {0x01, 0xC8, 0x80, 0x65, 0xAE}, 35, 13, "45.6, -10.1"},
        {"below zero, sum without the sign", {0x01, 0xC8, 0x80, 0x65, 0x2E}, 35, 13,
         "45.6, -10.1, ** Nesedi kontrolni soucet!"},
        {"negative zero", {0x00, 0x00, 0x80, 0x00, 0x80}, 35, 13, "0.0, 0.0"},
        {"negative zero, sum without the sign", {0x00, 0x00, 0x80, 0x00, 0x00}, 35, 13,
         "0.0, 0.0, ** Nesedi kontrolni soucet!"},
        {"sum wraps at 8 bits", {0xFF, 0xFF, 0x00, 0x05, 0x03}, 35, 13, "6553.5, 0.5"},
        {"largest temperature", {0x00, 0x00, 0x7F, 0xFF, 0x7E}, 35, 13, "0.0, 3276.7"},
        {"a count equal to half the largest is a 0", {0x00, 0x01, 0x00, 0x00, 0x01}, 21, 10,
         "0.1, 0.0"},
        {"a count one above half the largest is a 1", {0x00, 0x01, 0x00, 0x00, 0x01}, 21, 11,
         "6553.5, -3276.7, ** Nesedi kontrolni soucet!"},
        {"small counts", {0x02, 0x8C, 0x01, 0x5F, 0xEE}, 3, 1, "65.2, 35.1"},
        {"largest counts", {0x02, 0x8C, 0x01, 0x5F, 0xEE}, 65535, 32767, "65.2, 35.1"},
        {"forty equal counts", {0x00, 0x00, 0x00, 0x00, 0x00}, 13, 13,
         "6553.5, -3276.7, ** Nesedi kontrolni soucet!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        uint16_t counts[SensorBits];
        CountsOf(c.Bytes, c.One, c.Zero, counts);
        EXPECT_EQ(Str(DecodeReading(counts)), c.Text);
    }
}

// Every humidity (0 to 65,535 tenths) and every signed temperature (-32,767
// to 32,767) as the text formed from the whole number of tenths alone.
TEST(SensorDecode, ValueTextsOfEveryTenths) {
    for (int32_t k = -32767; k <= 65535; ++k) {
        const int32_t magnitude = k < 0 ? -k : k;
        const std::string expected = (k < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
                                     std::to_string(magnitude % 10);
        const std::string text = Str(RealToText(k / 10.0, 1));
        if (text != expected) {
            ADD_FAILURE() << k << " tenths gave " << text << ", not " << expected;
            break;
        }
    }
}

TEST(SensorDecode, RealTextRoundsHalvesAwayFromZero) {
    struct Case {
        double Value;
        uint8_t Decimals;
        const char* Text;
    };
    const Case cases[] = {
        {0.25, 1, "0.3"},     {-0.25, 1, "-0.3"},   {2.5, 0, "3"},
        {-2.5, 0, "-3"},      {0.125, 2, "0.13"},   {0.24, 1, "0.2"},
        {123.456, 2, "123.46"}, {99.96, 1, "100.0"}, {0.4, 0, "0"},
        {7, 0, "7"},          {0.5, 12, "0.50000000000"}, {1, 255, "1.00000000000"},
        {0.123456789012345, 11, "0.12345678901"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " with " << int(c.Decimals));
        EXPECT_EQ(Str(RealToText(c.Value, c.Decimals)), c.Text);
    }
}

TEST(SensorDecode, HugeRealTextKeepsItsFirstEightyCharacters) {
    struct Case {
        double Value;
        uint8_t Decimals;
        const char* Start;
    };
    const Case cases[] = {{1e300, 1, "100000000000000"},
                          {-1e300, 1, "-100000000000000"},
                          {1e300, 11, "100000000000000"},
                          {1.7976931348623157e308, 11, "179769313486231"},
                          {-1.7976931348623157e308, 0, "-179769313486231"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " with " << int(c.Decimals));
        const std::string text = Str(RealToText(c.Value, c.Decimals));
        EXPECT_EQ(text.size(), RealTextMaxLength);
        EXPECT_EQ(text.rfind(c.Start, 0), 0u) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789", c.Value < 0 ? 1 : 0), std::string::npos)
            << text;
    }
}

// 2^262 has 79 digits: with a "-" it is exactly 80 characters and kept
// whole; with one decimal the digit behind the point is cut. A double holds
// 16 digits, the first 14 of them right here (74106937111882|365...); the
// digits below the 16th are zeros. No digits can be right for an infinity or
// a NaN, which give 0.
TEST(SensorDecode, RealTextAtItsBoundAndWithoutDigits) {
    const double power = std::ldexp(1.0, 262);
    const std::string first = "74106937111882";
    const std::string whole = Str(RealToText(-power, 0));
    EXPECT_EQ(whole.size(), 80u);
    EXPECT_EQ(whole.substr(0, 15), "-" + first);
    EXPECT_EQ(whole.substr(17), std::string(63, '0'));
    const std::string cut = Str(RealToText(power, 1));
    EXPECT_EQ(cut.size(), 80u);
    EXPECT_EQ(cut.substr(0, 14), first);
    EXPECT_EQ(cut.back(), '.');
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {{HUGE_VAL, "0.0"}, {-HUGE_VAL, "0.0"}, {NAN, "0.0"}, {-NAN, "0.0"}, {-0.0, "0.0"}, {-0.04, "-0.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Str(RealToText(c.Value, 1)), c.Text);
    }
}

}  // namespace
