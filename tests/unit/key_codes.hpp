// Key codes as the tests type them, written from the PC's scan codes rather
// than taken from the keyboard module, so that a wrong constant there shows.
#pragma once

#include <stdint.h>

namespace TestKeys {
constexpr uint16_t Enter = 13;
constexpr uint16_t Esc = 27;
constexpr uint16_t F1 = 256 + 59;
constexpr uint16_t Home = 256 + 71;
constexpr uint16_t Up = 256 + 72;
constexpr uint16_t PgUp = 256 + 73;
constexpr uint16_t Left = 256 + 75;
constexpr uint16_t Right = 256 + 77;
constexpr uint16_t End = 256 + 79;
constexpr uint16_t Down = 256 + 80;
constexpr uint16_t PgDn = 256 + 81;
constexpr uint16_t Insert = 256 + 82;
}  // namespace TestKeys
