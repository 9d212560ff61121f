#include "sensor/decode.hpp"

const char* const ChecksumNote = ", ** Nesedi kontrolni soucet!";
const char* const WiringError = ", , ** Chyba zapojeni - na datove lince neni napeti!";
const char* const TimeoutError = ", , ** Chyba komunikace - neprisel ocekavany signal!";

namespace {
constexpr uint16_t SignBit = 0x8000;
constexpr uint16_t MagnitudeBits = 0x7FFF;
constexpr double Exact = 9007199254740992.0;  // 2^53
constexpr uint16_t ExponentBits = 0x7FF0;  // of a double's top 16 bits (little-endian)

constexpr uint8_t FrameBytes = SensorBits / 8;

// The frame's five bytes, each from its 8 bits, most significant first. A
// bit is 1 when its count is above half the largest count of the frame (a
// count equal to the half is a 0).
void CountsToBytes(const uint16_t (&counts)[SensorBits], uint8_t (&bytes)[FrameBytes]) {
    uint16_t largest = 0;
    for (uint16_t count : counts) {
        if (count > largest) largest = count;
    }
    const uint16_t threshold = uint16_t(largest / 2);
    for (uint8_t i = 0; i < SensorBits; ++i) {
        bytes[i / 8] = uint8_t(bytes[i / 8] << 1 | (counts[i] > threshold));
    }
}
}  // namespace

ReadingText DecodeReading(const uint16_t (&counts)[SensorBits]) {
    uint8_t bytes[FrameBytes] = {};
    CountsToBytes(counts, bytes);
    const uint16_t humidity = uint16_t(bytes[0] << 8 | bytes[1]);
    const uint16_t temperature = uint16_t(bytes[2] << 8 | bytes[3]);
    // Bit 15 is the sign; the rest is the magnitude, so 8000h is 0.
    const int16_t signedTemperature = (temperature & SignBit)
                                          ? int16_t(-int16_t(temperature & MagnitudeBits))
                                          : int16_t(temperature);
    ReadingText result = RealToText(humidity / 10.0, 1);
    result += ", ";
    result += RealToText(signedTemperature / 10.0, 1);
    // The checksum: the low byte of the sum of the four data bytes.
    if (uint8_t(bytes[0] + bytes[1] + bytes[2] + bytes[3]) != bytes[4]) result += ChecksumNote;
    return result;
}

Text255 RealToText(double value, uint8_t decimals) {
    if (decimals > RealTextMaxDecimals) decimals = RealTextMaxDecimals;
    // Not a number, or infinite: no digits could be right; write 0. Told by
    // the exponent's bits, all ones, not by a comparison: DOSBox's x87 takes
    // a NaN for larger than every number, equal to nothing, itself included.
    uint16_t top;
    __builtin_memcpy(&top, reinterpret_cast<const char*>(&value) + 6, sizeof top);
    if ((top & ExponentBits) == ExponentBits) value = 0;
    Text255 text;
    if (value < 0) {
        text += '-';
        value = -value;
    }
    // Scaled by ten for each decimal while below 2^53, where every whole
    // number is exact in a double. A larger value is brought below 2^53 by
    // tens: a double holds no more than 16 digits, and the digits below them
    // (the decimals not scaled in, the tens divided out) are written as 0.
    uint16_t zeros = decimals;
    while (zeros > 0 && value < Exact) {
        value *= 10;
        --zeros;
    }
    while (value >= Exact) {
        value /= 10;
        ++zeros;
    }
    // Halves away from zero: the magnitude rounds half up, and the digits
    // below are those of the whole part of the sum. From 2^52 on a double is
    // a whole number (and adding 0.5 would round to even).
    if (value < Exact / 2) value += 0.5;

    // The place value of the first digit: the largest power of ten not above
    // the value, with at least decimals + 1 digits, so that there is a digit
    // before the point (a value with zeros below it has 15 digits or more).
    // A digit is the count of its place value that can be taken away: exact
    // below 2^53, with no conversion to an integer.
    double place = 1;
    uint16_t places = 1;
    while (places <= decimals || place * 10 <= value) {
        place *= 10;
        ++places;
    }
    for (places += zeros; places > 0; --places) {
        if (places == decimals) text += '.';
        char digit = '0';
        while (places > zeros && value >= place) {
            value -= place;
            ++digit;
        }
        text += digit;
        place /= 10;
    }
    // The largest double has 309 digits before the point: only the first
    // characters are kept.
    if (text.Length > RealTextMaxLength) text.Length = RealTextMaxLength;
    return text;
}
