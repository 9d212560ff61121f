#include "sensor/decode.hpp"

const char* const ChecksumNote = ", ** Nesedi kontrolni soucet!";
const char* const WiringError = ", , ** Chyba zapojeni - na datove lince neni napeti!";
const char* const TimeoutError = ", , ** Chyba komunikace - neprisel ocekavany signal!";

namespace {
constexpr uint16_t SignBit = 0x8000;
constexpr uint16_t MagnitudeBits = 0x7FFF;
constexpr double Exact = 9007199254740992.0;  // 2^53: from here on a double is a whole number
constexpr double MostValue = 1.7976931348623157e308;  // the largest double
constexpr uint16_t MostDigits = 309 + RealTextMaxDecimals + 1;

// The whole part of a non-negative value. Below 2^53 through the x87's (or
// the host's) conversion to a 64-bit integer, which needs no library code;
// above, a double has no fraction left to drop.
double WholePart(double value) {
    if (value >= Exact) return value;
    return double(int64_t(value));
}

// The value of bits first to first + count - 1 (0-based), first most
// significant.
uint16_t BitsValue(const bool (&bits)[SensorBits], uint8_t first, uint8_t count) {
    uint16_t value = 0;
    for (uint8_t i = first; i < first + count; ++i) value = uint16_t(value << 1 | bits[i]);
    return value;
}

void CountsToBits(const uint16_t (&counts)[SensorBits], bool (&bits)[SensorBits]) {
    uint16_t largest = 0;
    for (uint16_t count : counts) {
        if (count > largest) largest = count;
    }
    const uint16_t threshold = uint16_t(largest / 2);  // a count equal to it is a 0
    for (uint8_t i = 0; i < SensorBits; ++i) bits[i] = counts[i] > threshold;
}

uint8_t ByteSum(uint16_t humidity, uint16_t temperature) {
    return uint8_t((humidity >> 8) + humidity + (temperature >> 8) + temperature);
}
}  // namespace

ReadingText DecodeReading(const uint16_t (&counts)[SensorBits]) {
    bool bits[SensorBits];
    CountsToBits(counts, bits);
    const uint16_t humidity = BitsValue(bits, 0, 16);
    const uint16_t temperature = BitsValue(bits, 16, 16);
    const uint8_t received = uint8_t(BitsValue(bits, 32, 8));
    // Bit 15 is the sign; the rest is the magnitude, so 8000h is 0.
    const int16_t signedTemperature = (temperature & SignBit)
                                          ? int16_t(-int16_t(temperature & MagnitudeBits))
                                          : int16_t(temperature);
    ReadingText result = RealToText(humidity / 10.0, 1);
    result += ", ";
    result += RealToText(signedTemperature / 10.0, 1);
    if (ByteSum(humidity, temperature) != received) result += ChecksumNote;
    return result;
}

Text255 RealToText(double value, uint8_t decimals) {
    if (decimals > RealTextMaxDecimals) decimals = RealTextMaxDecimals;
    const bool negative = value < 0;
    double scaled = negative ? -value : value;
    for (uint8_t i = 0; i < decimals; ++i) scaled *= 10;
    // Not a number, or infinite: no digits could be right; write 0.
    if (!(scaled <= MostValue)) scaled = 0;
    // Halves away from zero: the magnitude rounds half up.
    scaled = WholePart(scaled + 0.5);

    // The digits, last first; at least decimals + 1 of them, so that there
    // is a digit before the point. The largest double has 309 digits before
    // the point; the text keeps only its first RealTextMaxLength characters.
    char digits[MostDigits];
    uint16_t count = 0;
    do {
        const double rest = WholePart(scaled / 10);
        // Exact below 2^53; above, the quotient is rounded and the digit
        // can fall outside 0 to 9 by a little: it is held within them.
        int digit = int(scaled - rest * 10);
        if (digit < 0) digit = 0;
        if (digit > 9) digit = 9;
        digits[count++] = char('0' + digit);
        scaled = rest;
    } while ((scaled >= 1 || count <= decimals) && count < MostDigits);

    BoundedText<RealTextMaxLength> text;
    if (negative) text += '-';
    for (uint16_t i = count; i > 0; --i) {
        if (i == decimals && decimals > 0) text += '.';
        text += digits[i - 1];
    }
    return Text255(text);
}
